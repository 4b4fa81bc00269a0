#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/win32/unique_handle.h"

namespace qel::platform {

// Writes all of `data` to `file`; 0, or the system's error code of the
// failed write.
DWORD WriteAll(HANDLE file, std::string_view data);

// A file open for writing; `path` names it in error messages.
class Win32OutputFile final : public OutputFile {
 public:
  Win32OutputFile(UniqueHandle file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}

  void Write(std::string_view bytes) override;
  void Close() override;

 private:
  UniqueHandle file_;
  std::string path_;
};

// A file open for reading at any offset; `path` names it in error messages.
class Win32InputFile final : public InputFile {
 public:
  Win32InputFile(UniqueHandle file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}

  std::uint64_t Size() override;
  std::string ReadAt(std::uint64_t offset, std::size_t length) override;

  const std::string& Path() const { return path_; }

 private:
  UniqueHandle file_;
  std::string path_;
};

}  // namespace qel::platform
