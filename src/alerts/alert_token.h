#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

namespace platform {
class Clock;
}

struct DeploymentSettings;

// The 16-byte key shared with the support server. A plain value; it has no
// stream output and no text form, so it cannot end up in a log or message
// by accident. Its bytes are wiped when it is destroyed.
class CryptoKey {
 public:
  static constexpr std::size_t kSize = 16;
  using Bytes = std::array<std::uint8_t, kSize>;

  explicit CryptoKey(const Bytes& bytes) : bytes_(bytes) {}
  CryptoKey(const CryptoKey&) = default;
  CryptoKey& operator=(const CryptoKey&) = default;
  ~CryptoKey();

  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// The key made from a passphrase: the first 16 bytes of the SHA-256 digest
// of the passphrase's bytes (the support server derives it the same way).
CryptoKey CryptoKeyFromPassphrase(std::string_view passphrase);

// The key given as 32 hexadecimal digits (either case). Raises
// qel::Exception("CryptoKeyHex must be 32 hexadecimal digits.") otherwise;
// the message never quotes the value.
CryptoKey CryptoKeyFromHex(std::string_view hex);

// The alert key of a deployment: `CryptoKeyHex` when it is set, otherwise
// derived from `CryptoPassphrase`. Raises qel::Exception with the cause
// ("No alert key: neither CryptoPassphrase nor CryptoKeyHex is set.", or the
// message of CryptoKeyFromHex); no message quotes a secret.
CryptoKey DeriveCryptoKey(const DeploymentSettings& settings);

// Encrypts `text` (UTF-8 bytes) into a token text: a chaining block made
// from two readings of `clock`'s millisecond tick count, one block per
// whole 8 bytes of text, and a final block with the remaining bytes and
// their count, all in standard Base64 on one line. A text of m bytes gives
// 8 * (m / 8 + 2) token bytes. Never raises.
std::string EncryptString(const CryptoKey& key, platform::Clock& clock, std::string_view text);

// Decrypts a token text made by EncryptString with the same key. Line
// feeds, carriage returns and blanks anywhere in `token` are ignored.
// Raises qel::Exception when the token cannot be read: a character outside
// "+" to "z" ("Invalid character in token."), text that is not Base64
// ("Token is not valid Base64 text."), fewer than 16 bytes ("Token is too
// short."), or a final block that claims more than 8 bytes ("Token's final
// block is damaged."). A token made with another key decrypts without error
// into wrong bytes; the caller checks the content.
std::string DecryptString(const CryptoKey& key, std::string_view token);

}  // namespace qel
