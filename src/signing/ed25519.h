#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qel::signing {

inline constexpr std::size_t kPublicKeyBytes = 32;
inline constexpr std::size_t kSignatureBytes = 64;

// True when `signature` (64 raw bytes) is the Ed25519 signature of
// `message` under `public_key` (32 raw bytes). False for keys or signatures
// of the wrong length.
bool VerifyEd25519(std::string_view public_key, std::string_view message, std::string_view signature);

}  // namespace qel::signing
