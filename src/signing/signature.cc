/*
 * Checks a configuration's detached signature. The key setting and the signature file are each
 * trimmed of blanks, decoded as canonical Base64 and checked for their Ed25519 length. They are
 * then handed to VerifyEd25519 together with the configuration's exact bytes.
 */
#include "signing/signature.h"

#include "signing/base64.h"
#include "signing/ed25519.h"

namespace qel::signing {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  // Without this return, find_last_not_of would also give npos and substr would be called at npos,
  // which throws std::out_of_range.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

std::optional<std::string> ParsePublicKey(std::string_view setting) {
  std::optional<std::string> key = DecodeBase64(TrimBlanks(setting));
  if (!key || key->size() != kPublicKeyBytes) return std::nullopt;
  return key;
}

std::string SignatureProblem(std::string_view public_key, std::string_view configuration,
                             std::string_view signature_file) {
  const std::optional<std::string> signature = DecodeBase64(TrimBlanks(signature_file));
  if (!signature || signature->size() != kSignatureBytes) {
    return "the signature file does not hold the Base64 of a 64-byte signature";
  }
  if (!VerifyEd25519(public_key, configuration, *signature)) {
    return "the signature is not the deployment key's signature of this configuration file";
  }
  return {};
}

}  // namespace qel::signing
