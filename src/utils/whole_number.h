#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qel {

// Reads a signed 32-bit whole number as every number of the system's own
// texts is read (INI values, the server configuration, version parts, the
// status file): leading blanks skipped, an optional sign, then decimal
// digits, or hexadecimal digits in either case after "$", "x", "X", "0x" or
// "0X"; nothing may follow the digits. A decimal value must fit the signed
// range; hexadecimal digits may give any 32-bit pattern ("$FFFFFFFF" is -1).
// nullopt for anything else. What a failure means (an error, a default, 0)
// is each caller's.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text);

// As ParseWholeNumber; raises qel::Exception "'<text>' is not a valid
// integer value" when the text does not read.
std::int32_t StrToInt(std::string_view text);

}  // namespace qel
