#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qel {

// Reads a signed 32-bit whole number the way the system's INI values are
// read: leading blanks skipped, an optional sign, then decimal digits or
// hexadecimal digits after "$", "x", "X", "0x" or "0X"; nothing may follow.
// nullopt for anything else, a value out of range included.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text);

// As ParseWholeNumber; raises qel::Exception "'<text>' is not a valid
// integer value" when the text does not read.
std::int32_t StrToInt(std::string_view text);

}  // namespace qel
