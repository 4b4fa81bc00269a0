// A library that tells when it is loaded: on attaching to a process it
// appends a line "<its own file>\t<the process's program file>" (UTF-8) to
// the file named in the environment variable QEL_LOAD_MARK, and does
// nothing else. Tests copy it under the names of the libraries a program
// loads, or name it in an OpenSSL configuration, and look for the mark. It
// is linked without the C runtime and imports only from kernel32, so that
// it loads whatever name it is given.
#include <windows.h>

namespace {

// `name`'s UTF-8 form appended to `out` at `used`; the new length.
int AppendUtf8(const wchar_t* name, DWORD length, char* out, int used, int capacity) {
  return used + WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(length), out + used, capacity - used, nullptr,
                                    nullptr);
}

void LeaveMark(HINSTANCE self) {
  wchar_t mark[512];
  const DWORD mark_length = GetEnvironmentVariableW(L"QEL_LOAD_MARK", mark, 512);
  if (mark_length == 0 || mark_length >= 512) return;
  wchar_t name[512];
  char line[1500];
  int used = AppendUtf8(name, GetModuleFileNameW(self, name, 512), line, 0, 700);
  line[used++] = '\t';
  used = AppendUtf8(name, GetModuleFileNameW(nullptr, name, 512), line, used, 1400);
  line[used++] = '\n';
  HANDLE file = CreateFileW(mark, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(used), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) LeaveMark(self);
  return TRUE;
}
