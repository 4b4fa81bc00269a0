#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/posix/unique_fd.h"

namespace qel::platform {

// A file open for reading at any offset (pread, so reads share no file
// position); `path` names it in error messages.
class PosixInputFile final : public InputFile {
 public:
  PosixInputFile(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

  std::uint64_t Size() override;
  std::string ReadAt(std::uint64_t offset, std::size_t length) override;

  int Fd() const { return fd_.Get(); }
  const std::string& Path() const { return path_; }

 private:
  UniqueFd fd_;
  std::string path_;
};

}  // namespace qel::platform
