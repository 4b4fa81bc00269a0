#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// Reading the parts of an answer that continuing a download depends on,
// from the response's header lines (the status line first).

// The status code of the status line; 0 when there is none.
int AnswerStatus(const std::vector<std::string>& headers);

// The value of the first header line named `name` (letter case ignored),
// without surrounding blanks; nullopt when there is none.
std::optional<std::string> AnswerHeader(const std::vector<std::string>& headers, std::string_view name);

// What a file's server says identifies this version of it, for If-Range:
// its strong ETag, else its Last-Modified; empty when it gives neither. A
// weak ETag ("W/...") cannot make a range request conditional.
std::string AnswerValidator(const std::vector<std::string>& headers);

// A "Content-Range: bytes <first>-<last>/<total>" value.
struct ContentRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t total = 0;
};
// nullopt for any other form (an unknown total "*" included).
std::optional<ContentRange> ParseContentRange(std::string_view value);

}  // namespace qel
