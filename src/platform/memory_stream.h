#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace qel::platform {

// A growable in-memory byte stream with a position, as the system's request
// and response documents are: writes overwrite from the position and extend
// the stream past its end; reads take bytes from the position.
class MemoryStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}

  std::size_t Size() const { return bytes_.size(); }
  std::size_t Position() const { return position_; }
  // A position past the end is allowed; the next write fills the gap with zeros.
  void Seek(std::size_t position) { position_ = position; }

  // Writes at the position and moves it past the written bytes.
  void Write(std::string_view data) {
    if (position_ > bytes_.size()) bytes_.resize(position_, '\0');
    const std::size_t overlap = std::min(data.size(), bytes_.size() - position_);
    bytes_.replace(position_, overlap, data.substr(0, overlap));
    bytes_.append(data.substr(overlap));
    position_ += data.size();
  }

  // Up to `count` bytes from the position; fewer at the end.
  std::string Read(std::size_t count) {
    if (position_ >= bytes_.size()) return {};
    std::string part = bytes_.substr(position_, count);
    position_ += part.size();
    return part;
  }

  // Reserves room without changing size or content.
  void Reserve(std::size_t capacity) { bytes_.reserve(capacity); }

  // Empties the stream and puts the position at its start.
  void Clear() {
    bytes_.clear();
    position_ = 0;
  }

  // Every byte, whatever the position.
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

}  // namespace qel::platform
