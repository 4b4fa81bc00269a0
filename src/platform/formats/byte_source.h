#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/files.h"

namespace qel::platform {

// Raised by the file-format readers when a file's bytes do not hold what
// its headers promise: an offset or size outside the file or its block, a
// count beyond reason. The readers' public functions turn it into "no
// version information".
class DamagedFile : public Exception {
 public:
  DamagedFile() : Exception("The file is damaged.") {}
};

// Random access to the bytes of a file, so that a reader fetches only the
// headers and blocks it needs, whatever the file's size.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  virtual std::uint64_t Size() = 0;
  // Exactly `length` bytes at `offset`. Raises DamagedFile when they do not
  // all lie inside the source, and qel::Exception when reading fails.
  std::string Read(std::uint64_t offset, std::size_t length);

  std::uint64_t bytes_read() const { return bytes_read_; }

 protected:
  ByteSource() = default;
  // Up to `length` bytes at `offset` (which lies inside the source).
  virtual std::string ReadAt(std::uint64_t offset, std::size_t length) = 0;

 private:
  std::uint64_t bytes_read_ = 0;
};

// Bytes held in memory.
class StringByteSource final : public ByteSource {
 public:
  explicit StringByteSource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t Size() override { return bytes_.size(); }

 protected:
  std::string ReadAt(std::uint64_t offset, std::size_t length) override;

 private:
  std::string_view bytes_;
};

// The bytes of an open file; the file must outlive the source.
class InputFileByteSource final : public ByteSource {
 public:
  explicit InputFileByteSource(InputFile& file) : file_(file), size_(file.Size()) {}
  std::uint64_t Size() override { return size_; }

 protected:
  std::string ReadAt(std::uint64_t offset, std::size_t length) override {
    return file_.ReadAt(offset, length);
  }

 private:
  InputFile& file_;
  std::uint64_t size_;
};

// Bounds-checked fixed-width integers of a block of bytes, in the block's
// byte order. Every read outside the block raises DamagedFile.
class ByteView {
 public:
  explicit ByteView(std::string_view bytes, bool big_endian = false)
      : bytes_(bytes), big_endian_(big_endian) {}

  std::size_t size() const { return bytes_.size(); }
  std::uint16_t U16(std::uint64_t offset) const;
  std::uint32_t U32(std::uint64_t offset) const;
  std::uint64_t U64(std::uint64_t offset) const;
  std::string_view Sub(std::uint64_t offset, std::uint64_t length) const;

 private:
  std::uint64_t Unsigned(std::uint64_t offset, std::size_t width) const;

  std::string_view bytes_;
  bool big_endian_;
};

}  // namespace qel::platform
