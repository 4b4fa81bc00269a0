#include "signing/base64.h"

#include <openssl/evp.h>

#include <vector>

namespace qel::signing {

std::string EncodeBase64(std::string_view bytes) {
  std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
  const int length = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(length));
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<unsigned char> out(3 * (text.size() / 4) + 1);
  // EVP_DecodeBlock skips blanks around the text and ignores the padding's
  // place and the unused bits, so the result is accepted only when it
  // encodes back to exactly the same text.
  const int length = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  if (length < 0) return std::nullopt;
  std::size_t size = static_cast<std::size_t>(length);
  if (text.ends_with("==")) {
    size -= 2;
  } else if (text.ends_with("=")) {
    size -= 1;
  }
  std::string bytes(reinterpret_cast<const char*>(out.data()), size);
  if (EncodeBase64(bytes) != text) return std::nullopt;
  return bytes;
}

}  // namespace qel::signing
