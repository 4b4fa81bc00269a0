/*
 * Computes SHA-256 through OpenSSL's EVP digest interface. Update feeds it in pieces and HexDigest
 * finishes it once. Sha256Hex does all three steps for a single buffer.
 */
#include "signing/sha256.h"

#include <openssl/evp.h>

#include "platform/error.h"

namespace qel::signing {

struct Sha256::Context {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  if (context_->context == nullptr || EVP_DigestInit_ex(context_->context, EVP_sha256(), nullptr) != 1) {
    throw Exception("SHA-256 is not available");
  }
}

// Defined here, where Context is a complete type, so the unique_ptr can delete it.
Sha256::~Sha256() = default;

void Sha256::Update(std::string_view bytes) {
  if (EVP_DigestUpdate(context_->context, bytes.data(), bytes.size()) != 1) throw Exception("SHA-256 failed");
  bytes_seen_ += bytes.size();
}

std::string Sha256::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_->context, digest, &length) != 1) throw Exception("SHA-256 failed");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // The high nibble comes first, so the byte 0xA5 gives "a5" and the 32 bytes of a SHA-256
    // digest give 64 digits.
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0x0F];
  }
  return hex;
}

std::string Sha256Hex(std::string_view bytes) {
  Sha256 digest;
  digest.Update(bytes);
  return digest.HexDigest();
}

}  // namespace qel::signing
