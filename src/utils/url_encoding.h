#pragma once

#include <string>
#include <string_view>

namespace qel {

// Form encoding of one value (application/x-www-form-urlencoded), as the
// status upload and the alerts send it: ASCII letters, digits and
// ! $ ' ( ) * - . @ _ stay as they are; a blank becomes "+"; every other
// byte (other ASCII characters and each byte of a multi-byte UTF-8
// character) becomes "%" and two upper-case hexadecimal digits.
// "VT EXPRESS" -> "VT+EXPRESS", "1/2" -> "1%2F2", "ë" -> "%C3%AB".
std::string UrlEncode(std::string_view value);

// Form decoding of one line: "+" becomes a blank, "%%" becomes "%", and
// "%" with two hexadecimal digits (either case) becomes that byte; every
// other character stays. The bytes are returned as they are (UTF-8).
// Raises qel::Exception("Invalid escape sequence in form-encoded text.")
// when a "%" is followed by anything else, the end of the text included.
std::string FormDecode(std::string_view line);

}  // namespace qel
