#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qel::signing {

// SHA-256 over bytes given in pieces, as 64 lower-case hexadecimal digits.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::string_view bytes);
  // The digest of everything given; the object is spent afterwards.
  std::string HexDigest();
  std::uint64_t BytesSeen() const { return bytes_seen_; }

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  std::uint64_t bytes_seen_ = 0;
};

std::string Sha256Hex(std::string_view bytes);

}  // namespace qel::signing
