#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qel::signing {

// An Ed25519 private key, for the people who publish updates. Failures
// raise qel::Exception with OpenSSL's reason.
class SigningKey {
 public:
  ~SigningKey();
  SigningKey(SigningKey&&) noexcept;
  SigningKey& operator=(SigningKey&&) noexcept;

  static SigningKey Generate();
  // From a PEM private key (PKCS #8); raises unless it is an Ed25519 key.
  static SigningKey FromPem(std::string_view pem);

  // PKCS #8 PEM, unencrypted.
  std::string ToPem() const;
  // The 32 raw bytes of the public key.
  std::string RawPublicKey() const;
  // The 64 raw bytes of the signature of `message`.
  std::string Sign(std::string_view message) const;

 private:
  struct Key;
  explicit SigningKey(std::unique_ptr<Key> key);
  std::unique_ptr<Key> key_;
};

}  // namespace qel::signing
