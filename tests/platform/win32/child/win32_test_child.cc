// A child program for the Win32 process tests. Its arguments are steps run
// in order:
//   exit N           ends with exit code N (any 32-bit value: -1, 70000)
//   sleep MS         sleeps MS milliseconds
//   args FILE        writes every argument, one per line, in UTF-8, to FILE
//   note TEXT        does nothing: TEXT only travels in the arguments
//   grandchild FILE  starts this program again with "sleep 20000" and
//                    writes its process id to FILE
//   print TEXT       writes TEXT and a line break to standard output
//   warn TEXT        writes TEXT and a line break to standard error
//   write-handle N   writes "inherited" and a line break through handle
//                    value N (decimal), which names a file of the parent's
//                    only if this program inherited it
// Without an exit step it ends with code 0. FILE records appear whole
// (written beside, then moved), so that a test that sees one can read it.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), length, nullptr, nullptr);
  return out;
}

void WriteWhole(const std::wstring& path, const std::string& text) {
  const std::wstring part = path + L".part";
  std::ofstream(part.c_str(), std::ios::binary) << text;
  ::MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::wstring OwnFile() {
  wchar_t buffer[32768];
  const DWORD length = ::GetModuleFileNameW(nullptr, buffer, 32768);
  return std::wstring(buffer, length);
}

void WriteTo(HANDLE handle, const std::string& text) {
  DWORD written = 0;
  ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

DWORD StartSleepingCopy() {
  std::wstring line = L"\"" + OwnFile() + L"\" sleep 20000";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &created)) {
    ::ExitProcess(97);
  }
  ::CloseHandle(created.hThread);
  ::CloseHandle(created.hProcess);
  return created.dwProcessId;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::wstring> arguments(argv, argv + count);
  ::LocalFree(argv);
  for (std::size_t i = 1; i < arguments.size(); i += 2) {
    const std::wstring& step = arguments[i];
    const std::wstring operand = i + 1 < arguments.size() ? arguments[i + 1] : L"";
    if (step == L"exit") {
      ::ExitProcess(static_cast<UINT>(std::wcstoll(operand.c_str(), nullptr, 10)));
    } else if (step == L"sleep") {
      ::Sleep(static_cast<DWORD>(std::wcstol(operand.c_str(), nullptr, 10)));
    } else if (step == L"args") {
      std::string lines;
      for (const std::wstring& argument : arguments) lines += Utf8(argument) + "\n";
      WriteWhole(operand, lines);
    } else if (step == L"grandchild") {
      WriteWhole(operand, std::to_string(StartSleepingCopy()) + "\n");
    } else if (step == L"print") {
      WriteTo(::GetStdHandle(STD_OUTPUT_HANDLE), Utf8(operand) + "\n");
    } else if (step == L"warn") {
      WriteTo(::GetStdHandle(STD_ERROR_HANDLE), Utf8(operand) + "\n");
    } else if (step == L"write-handle") {
      WriteTo(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(std::wcstoull(operand.c_str(), nullptr, 10))),
              "inherited\n");
    } else if (step != L"note") {
      return 99;
    }
  }
  return 0;
}
