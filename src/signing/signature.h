#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qel::signing {

// The signature of a signed server configuration: an Ed25519 signature of
// the file's exact bytes, in a file beside it.

// The name of the signature file beside a configuration file.
inline constexpr char kSignatureSuffix[] = ".sig";

// The deployment's UpdateSigningPublicKey: the 32 raw bytes of an Ed25519
// public key, or nullopt when the text (blanks around it ignored) is not
// their Base64.
std::optional<std::string> ParsePublicKey(std::string_view setting);

// What is wrong with `signature_file` as the signature of the exact bytes
// of `configuration` under `public_key` (32 raw bytes); empty when it
// verifies. The file holds the Base64 of the 64-byte signature; blanks and
// line ends around it are ignored.
std::string SignatureProblem(std::string_view public_key, std::string_view configuration,
                             std::string_view signature_file);

}  // namespace qel::signing
