/*
 * Wraps an OpenSSL EVP_PKEY that holds an Ed25519 private key. Generate and FromPem are the only
 * ways to make one, and ToPem, RawPublicKey and Sign read it. Key owns the pointer and frees it
 * once, so SigningKey can be moved but not copied.
 */
#include "signing/signing_key.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "platform/error.h"
#include "signing/ed25519.h"

namespace qel::signing {
namespace {

// Turns a failed OpenSSL call into a qel::Exception carrying the first queued OpenSSL reason, or
// "unknown reason" when the queue is empty.
[[noreturn]] void Fail(const std::string& what) {
  char reason[256] = "unknown reason";
  const unsigned long error = ERR_get_error();
  if (error != 0) ERR_error_string_n(error, reason, sizeof reason);
  // The queue is emptied so that later calls do not report errors left over from this failure.
  ERR_clear_error();
  throw Exception(what + ": " + reason);
}

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

}  // namespace

struct SigningKey::Key {
  explicit Key(EVP_PKEY* key) : pkey(key) {}
  ~Key() { EVP_PKEY_free(pkey); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  EVP_PKEY* pkey;
};

SigningKey::SigningKey(std::unique_ptr<Key> key) : key_(std::move(key)) {}
SigningKey::~SigningKey() = default;
SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey& SigningKey::operator=(SigningKey&&) noexcept = default;

SigningKey SigningKey::Generate() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (key == nullptr) Fail("Cannot make an Ed25519 key");
  return SigningKey(std::make_unique<Key>(key));
}

SigningKey SigningKey::FromPem(std::string_view pem) {
  // The BIO reads the caller's bytes in place; it lives only within this call, while pem is still
  // valid.
  const Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!bio) Fail("Cannot read the private key");
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
  if (key == nullptr) Fail("Cannot read the private key");
  // The key is taken into ownership before the type check, so it is freed when that check throws.
  auto held = std::make_unique<Key>(key);
  if (EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) throw Exception("The private key is not an Ed25519 key");
  return SigningKey(std::move(held));
}

std::string SigningKey::ToPem() const {
  const Bio bio(BIO_new(BIO_s_mem()), &BIO_free);
  // A null cipher writes the key unencrypted.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key_->pkey, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    Fail("Cannot write the private key");
  }
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  // The data points into the BIO's own memory, so it is copied into the string before the BIO is
  // freed at return.
  return std::string(data, static_cast<std::size_t>(length));
}

std::string SigningKey::RawPublicKey() const {
  std::string raw(kPublicKeyBytes, '\0');
  std::size_t length = raw.size();
  if (EVP_PKEY_get_raw_public_key(key_->pkey, reinterpret_cast<unsigned char*>(raw.data()), &length) != 1 ||
      length != kPublicKeyBytes) {
    Fail("Cannot read the public key");
  }
  return raw;
}

std::string SigningKey::Sign(std::string_view message) const {
  const Context context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::string signature(kSignatureBytes, '\0');
  std::size_t length = signature.size();
  // Ed25519 takes no separate digest, so the digest argument is null and the whole message is
  // signed in one EVP_DigestSign call.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_->pkey) != 1 ||
      EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
      length != kSignatureBytes) {
    Fail("Cannot sign");
  }
  return signature;
}

}  // namespace qel::signing
