#pragma once

#include "platform/win32/win32_api.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/unique_handle.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_files.h"

namespace qel::platform {

// A fresh empty folder under the user's temporary folder, removed with all
// its content on destruction.
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<unsigned> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("qel-win32-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, UTF-8, without a trailing "\".
  std::string Path() const { return Utf8FromWide(path_.native()); }
  // `name` inside the folder, joined with "\".
  std::string File(const std::string& name) const { return Path() + "\\" + name; }

 private:
  std::filesystem::path path_;
};

inline std::filesystem::path FsPath(const std::string& utf8) { return std::filesystem::path(WideFromUtf8(utf8)); }

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The test child program, beside this test program.
inline std::string ChildProgram() {
  Win32Files files;
  const std::string program = files.ProgramFile();
  return program.substr(0, program.rfind('\\') + 1) + QEL_TEST_CHILD_NAME;
}

// What the test child's step "args FILE" wrote to FILE: every argument, its
// own name first, one per line.
inline std::vector<std::string> RecordedArguments(const std::string& record) {
  std::ifstream in(FsPath(record));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Waits up to five seconds for `path` to appear.
inline bool AppearsSoon(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    if (std::filesystem::exists(FsPath(path))) return true;
    ::Sleep(10);
  }
  return false;
}

// A handle on process `id` that sees its end; invalid when it has gone.
inline UniqueHandle WatchProcess(DWORD id) {
  return UniqueHandle(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id));
}

inline bool Ends(const UniqueHandle& process, DWORD milliseconds) {
  return ::WaitForSingleObject(process.Get(), milliseconds) == WAIT_OBJECT_0;
}

// The grandchild whose process id the test child's "grandchild" step wrote
// to `record`; invalid when no id appeared within five seconds or the
// process has gone.
inline UniqueHandle WatchGrandchild(const std::string& record) {
  if (!AppearsSoon(record)) return UniqueHandle();
  DWORD id = 0;
  std::ifstream(FsPath(record)) >> id;
  return WatchProcess(id);
}

}  // namespace qel::platform
