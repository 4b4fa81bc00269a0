/*
 * Splits a list text into entries with one cursor `at`, passed by reference through the helpers.
 * SplitDelimitedList skips blanks, reads a quoted or plain entry depending on the first character,
 * then consumes at most one comma. A NUL byte ends the whole list when an entry would start there.
 */
#include "transport/proxy_string.h"

namespace qel {
namespace {

// Every byte from 1 up to the space is blank, so tabs and line breaks also separate entries; NUL
// is excluded so it can end the list instead.
bool IsBlank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }

void SkipBlanks(std::string_view text, std::size_t& at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
}

std::string QuotedEntry(std::string_view text, std::size_t& at) {
  std::string entry;
  ++at;  // opening quote
  while (at < text.size()) {
    if (text[at] == '"') {
      if (at + 1 < text.size() && text[at + 1] == '"') {
        entry += '"';
        at += 2;
        continue;
      }
      ++at;  // closing quote
      break;
    }
    entry += text[at++];
  }
  // Text glued to the closing quote belongs to nothing; skip to the next separator.
  while (at < text.size() && text[at] != ',' && !IsBlank(text[at])) ++at;
  return entry;
}

std::string PlainEntry(std::string_view text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && text[at] != ',' && !IsBlank(text[at]) && text[at] != '\0') ++at;
  return std::string(text.substr(start, at - start));
}

}  // namespace

std::vector<std::string> SplitDelimitedList(std::string_view text) {
  std::vector<std::string> entries;
  std::size_t at = 0;
  SkipBlanks(text, at);
  while (at < text.size() && text[at] != '\0') {
    // At a comma PlainEntry reads nothing, which is how "a,,b" yields "a", "" and "b".
    entries.push_back(text[at] == '"' ? QuotedEntry(text, at) : PlainEntry(text, at));
    SkipBlanks(text, at);
    if (at < text.size() && text[at] == ',') {
      // A comma at the very end still ends an entry: "a," gives "a" and "".
      if (at + 1 == text.size()) entries.emplace_back();
      ++at;
      SkipBlanks(text, at);
    }
  }
  return entries;
}

}  // namespace qel
