#pragma once

#include <string>

namespace qel::platform {

// Appends the UTF-8 form of a Unicode code point (at most U+10FFFF).
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace qel::platform
