#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qel::signing {

// Standard Base64 (RFC 4648, with "=" padding, no line breaks).
std::string EncodeBase64(std::string_view bytes);

// The bytes of `text` when it is standard Base64 in its one canonical form:
// length a multiple of 4, only the alphabet, padding only at the end, and
// unused bits zero. Anything else, blanks and line breaks included, gives
// nullopt, so that no two texts decode to the same bytes.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace qel::signing
