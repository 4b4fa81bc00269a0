/*
 * Parses in one left-to-right pass: it skips leading blanks, takes one sign, strips a hexadecimal
 * prefix, then accumulates digits in 64 bits and stops as soon as the value passes the limit for
 * the base and sign. It maps the magnitude to 32 bits by two's complement, and StrToInt turns a
 * failure into an exception.
 */
#include "utils/whole_number.h"

#include <string>

#include "platform/error.h"

namespace qel {
namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // 99 is at least either base, so any non-digit fails the digit >= base test.
  return 99;
}

// Strips a hexadecimal prefix; true when there was one.
bool TakeHexPrefix(std::string_view& text) {
  // A lone "0" is no prefix, so "0" reads as decimal zero, and "0x5" becomes hexadecimal 5.
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    return true;
  }
  if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
    text.remove_prefix(1);
    return true;
  }
  return false;
}

}  // namespace

std::optional<std::int32_t> ParseWholeNumber(std::string_view text) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  bool negative = false;
  // Only one sign is taken, so "--1" fails on its second '-'.
  if (text.starts_with('+') || text.starts_with('-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const bool hex = TakeHexPrefix(text);
  const int base = hex ? 16 : 10;
  // A negative decimal may reach 2147483648 so that "-2147483648" reads. Hexadecimal allows the
  // full 32-bit pattern whatever the sign.
  const std::uint64_t limit = hex ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
  // A sign or prefix with no digits after it, or an empty text, is rejected here.
  if (text.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (char c : text) {
    const int digit = DigitValue(c);
    // Trailing blanks or any other character fail here, since nothing may follow the digits.
    if (digit >= base) return std::nullopt;
    magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    // Checking after every digit keeps the magnitude below limit * 16 + 16, well within 64 bits.
    if (magnitude > limit) return std::nullopt;
  }
  // Two's complement of the 32-bit pattern: "-$1" is -1, "$FFFFFFFF" is -1.
  const auto bits = static_cast<std::uint32_t>(magnitude);
  // "-2147483648" gives bits 0x80000000, and 0u minus that is 0x80000000, the minimum int32.
  // "-$FFFFFFFF" gives 0u - 0xFFFFFFFF = 1.
  return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

std::int32_t StrToInt(std::string_view text) {
  const std::optional<std::int32_t> value = ParseWholeNumber(text);
  // The message quotes the text as given, leading blanks included.
  if (!value) throw Exception("'" + std::string(text) + "' is not a valid integer value");
  return *value;
}

}  // namespace qel
