#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/win32/win32_file_streams.h"

namespace qel::platform {

// A regular file held open for reading, sharing nothing but reading: while
// the hold lasts nobody (this process included) can write to it, rename
// it, delete it or move another file into its name, so a program started
// by its name is the file that was read. Starting it stays possible: the
// system opens a program's file for reading and executing.
class Win32PinnedFile final : public PinnedFile {
 public:
  Win32PinnedFile(UniqueHandle file, std::string path) : file_(std::move(file), std::move(path)) {}

  std::uint64_t Size() override { return file_.Size(); }
  std::string ReadAt(std::uint64_t offset, std::size_t length) override { return file_.ReadAt(offset, length); }
  const std::string& Path() const override { return file_.Path(); }

 private:
  Win32InputFile file_;
};

// Holds the regular file `resolved` (a path that ResolvePath has already
// mapped). Raises qel::Exception "Cannot open <path>: <the system's text>"
// when it cannot be opened (missing, a folder, opened by another for
// writing or deleting), and when it is not a file on a disk (a device or a
// pipe).
std::unique_ptr<Win32PinnedFile> PinRegularFile(const std::string& resolved);

}  // namespace qel::platform
