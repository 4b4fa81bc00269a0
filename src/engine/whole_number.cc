/*
 * Parses a signed 32-bit whole number from text in decimal or hexadecimal and returns nullopt on
 * any failure; StrToInt turns that failure into a qel::Exception. TakeBase strips a hexadecimal
 * prefix before the digit loop, and DigitValue maps each character to a value that is checked
 * against the base.
 */
#include "engine/whole_number.h"

#include <string>

#include "platform/error.h"

namespace qel {
namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // 99 is above either base, so any other character fails the digit >= base check in
  // ParseWholeNumber.
  return 99;
}

// Strips a hexadecimal prefix; returns the base of what remains.
int TakeBase(std::string_view& text) {
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    return 16;
  }
  if (text.starts_with("$") || text.starts_with("x") || text.starts_with("X")) {
    text.remove_prefix(1);
    return 16;
  }
  return 10;
}

}  // namespace

std::optional<std::int32_t> ParseWholeNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const int base = TakeBase(text);
  // Refuses an empty string or a sign or prefix with no digits, such as "-" or "0x".
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    const int digit = DigitValue(c);
    if (digit >= base) return std::nullopt;
    value = value * base + digit;
    // 2147483648 is the magnitude of INT32_MIN, so the 64-bit value cannot overflow: "-2147483648"
    // passes and fits once negated, while "2147483648" is refused by the range check below.
    if (value > std::int64_t{2147483648}) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::int32_t StrToInt(std::string_view text) {
  const std::optional<std::int32_t> value = ParseWholeNumber(text);
  if (!value) throw Exception("'" + std::string(text) + "' is not a valid integer value");
  return *value;
}

}  // namespace qel
