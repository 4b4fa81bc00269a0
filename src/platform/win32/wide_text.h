#pragma once

#include <string>
#include <string_view>

namespace qel::platform {

// The logic holds UTF-8; the system's wide-character functions take UTF-16.
// A malformed sequence becomes U+FFFD (the replacement character); an
// unpaired surrogate likewise. Neither raises.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

}  // namespace qel::platform
