/*
 * Encodes and decodes single form values byte by byte. UrlEncode classifies each byte as kept,
 * blank or escaped. FormDecode walks the line with an index that DecodeEscape advances past each
 * escape it consumes.
 */
#include "utils/url_encoding.h"

#include <optional>

#include "platform/error.h"

namespace qel {
namespace {

// The digits are indexed by nibble value, which gives upper-case hexadecimal.
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool StaysUnencoded(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // Bytes from 128 up never match this set, so every byte of a multi-byte character gets escaped.
  return std::string_view("!$'()*-.@_").find(static_cast<char>(c)) != std::string_view::npos;
}

std::optional<int> HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

// Decodes the escape starting at line[at] == '%'; returns the byte and
// advances `at` past the escape.
char DecodeEscape(std::string_view line, std::size_t& at) {
  // "%%" is tested before hexadecimal digits and consumes both characters.
  if (at + 1 < line.size() && line[at + 1] == '%') {
    at += 2;
    return '%';
  }
  // The check at + 2 < size ensures both digits exist, so a "%4" at the end throws. "%41" gives 4
  // * 16 + 1 = 65.
  if (at + 2 < line.size()) {
    const auto high = HexValue(line[at + 1]);
    const auto low = HexValue(line[at + 2]);
    if (high && low) {
      at += 3;
      return static_cast<char>(*high * 16 + *low);
    }
  }
  // Throwing discards everything decoded so far; the caller gets no partial text.
  throw Exception("Invalid escape sequence in form-encoded text.");
}

}  // namespace

std::string UrlEncode(std::string_view value) {
  std::string out;
  out.reserve(value.size() * 3);
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (StaysUnencoded(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // c >> 4 selects the high nibble: byte 0xC3 becomes "%C3".
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 0x0F];
    }
  }
  return out;
}

std::string FormDecode(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  std::size_t at = 0;
  while (at < line.size()) {
    const char c = line[at];
    if (c == '%') {
      out += DecodeEscape(line, at);
    } else {
      // Every character other than '+' passes through unchanged, bytes from 128 up included.
      out += (c == '+') ? ' ' : c;
      ++at;
    }
  }
  return out;
}

}  // namespace qel
