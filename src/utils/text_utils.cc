/*
 * Provides ASCII-only case folding plus small string transforms that return new strings. Every
 * case-insensitive helper goes through LowerAscii, which leaves non-ASCII bytes such as UTF-8
 * sequences untouched and keeps every length the same. ReplaceAllIgnoreCase depends on that: it
 * searches a lowered copy but copies output from the original text at the same offsets.
 */
#include "utils/text_utils.h"

#include <algorithm>

namespace qel {
namespace {

// Only 'A'–'Z' shift, and each byte maps to exactly one byte, so lowered and original texts align
// position by position.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), LowerAscii);
  return out;
}

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), UpperAscii);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // The size check comes first because three-iterator std::equal would otherwise read past the end
  // of a shorter b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool ContainsIgnoreCase(std::string_view text, std::string_view part) {
  // An empty part is found at offset 0, so it is contained in any text.
  return ToLowerAscii(text).find(ToLowerAscii(part)) != std::string::npos;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  // The length check keeps substr from returning a shorter piece that could still compare equal.
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::string TrimControl(std::string_view text) {
  // The unsigned cast stops bytes from 128 up, which are negative as signed char, from counting as
  // control characters.
  auto is_control = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_control(text[begin])) ++begin;
  while (end > begin && is_control(text[end - 1])) --end;
  // A text made only of such characters leaves begin equal to end and yields an empty string.
  return std::string(text.substr(begin, end - begin));
}

namespace {

// haystack is searched while text supplies the output; both must have the same length so that the
// offsets match.
std::string ReplaceAllIn(std::string_view text, std::string_view haystack, std::string_view needle,
                         std::string_view to) {
  // An empty needle would match at pos forever without advancing.
  if (needle.empty()) return std::string(text);
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = haystack.find(needle, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    // The search resumes after the match, so matches never overlap: "aaa" with "aa" replaced by
    // "b" gives "ba".
    pos = hit + needle.size();
  }
  // This appends the tail after the last match, or the whole text when nothing matched.
  out.append(text.substr(pos));
  return out;
}

}  // namespace

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  return ReplaceAllIn(text, text, from, to);
}

std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view from, std::string_view to) {
  const std::string lower_text = ToLowerAscii(text);
  const std::string lower_from = ToLowerAscii(from);
  // Unmatched spans keep their original case: "Foo FOO" with "foo" replaced by "x" gives "x x".
  return ReplaceAllIn(text, lower_text, lower_from, to);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      // CR LF counts as one break, so "a\r\nb" gives {"a","b"}, while "a\n\nb" gives {"a","","b"}.
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2u : 1u;
      start = i;
    } else {
      ++i;
    }
  }
  // A trailing break adds no empty line, and empty text gives an empty vector.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string PadLeft(std::string_view text, std::size_t width, char fill) {
  std::string out(text);
  // A text already at least width long is returned unchanged, never cut.
  if (out.size() < width) out.insert(0, width - out.size(), fill);
  return out;
}

}  // namespace qel
