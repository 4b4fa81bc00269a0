/*
 * ByteSource::Read checks a requested range against Size before calling the subclass's ReadAt,
 * adds up the bytes returned, and raises DamagedFile when the range lies outside the source or the
 * read comes back short. ByteView decodes fixed-width integers from a block in memory in either
 * byte order, checking every read against the block.
 */
#include "platform/formats/byte_source.h"

namespace qel::platform {

std::string ByteSource::Read(std::uint64_t offset, std::size_t length) {
  const std::uint64_t size = Size();
  // Written as a subtraction so that a huge offset + length cannot wrap around and pass the check.
  if (offset > size || length > size - offset) throw DamagedFile();
  std::string bytes = ReadAt(offset, length);
  // The count is added before the short-read check, so bytes_read includes a read that then fails.
  bytes_read_ += bytes.size();
  if (bytes.size() != length) throw DamagedFile();
  return bytes;
}

std::string StringByteSource::ReadAt(std::uint64_t offset, std::size_t length) {
  return std::string(bytes_.substr(static_cast<std::size_t>(offset), length));
}

std::string_view ByteView::Sub(std::uint64_t offset, std::uint64_t length) const {
  if (offset > bytes_.size() || length > bytes_.size() - offset) throw DamagedFile();
  return bytes_.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}

std::uint64_t ByteView::Unsigned(std::uint64_t offset, std::size_t width) const {
  const std::string_view bytes = Sub(offset, width);
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    // Little-endian values are read from the last byte backwards: bytes 01 02 with width 2 give
    // 0x0201.
    const auto byte = static_cast<unsigned char>(bytes[big_endian_ ? i : width - 1 - i]);
    value = (value << 8) | byte;
  }
  return value;
}

std::uint16_t ByteView::U16(std::uint64_t offset) const {
  return static_cast<std::uint16_t>(Unsigned(offset, 2));
}
std::uint32_t ByteView::U32(std::uint64_t offset) const {
  return static_cast<std::uint32_t>(Unsigned(offset, 4));
}
std::uint64_t ByteView::U64(std::uint64_t offset) const { return Unsigned(offset, 8); }

}  // namespace qel::platform
