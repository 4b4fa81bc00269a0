/*
 * Reads the status code, header values, the If-Range validator and Content-Range from a response's
 * header lines. The status line is at index 0 and the header lines follow it. AnswerValidator
 * builds on AnswerHeader, and ParseContentRange runs each of its three numbers through Trimmed and
 * WholeNumber. Malformed text gives 0, nullopt or an empty string, and nothing raises.
 */
#include "transport/range_answer.h"

#include <charconv>

#include "utils/text_utils.h"

namespace qel {
namespace {

// Only spaces and tabs are trimmed; the view returned points into the caller's text.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A whole, non-negative decimal number taking all of `text`.
std::optional<std::int64_t> WholeNumber(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars rejects a leading "+" or blank and reports overflow; trailing text such as "12a"
  // fails the end check.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

int AnswerStatus(const std::vector<std::string>& headers) {
  if (headers.empty()) return 0;
  const std::string_view line = headers.front();
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  const std::string_view rest = line.substr(space + 1);
  int code = 0;
  // The outcome of from_chars is not checked: "HTTP/1.1 206 Partial Content" gives 206, and
  // "HTTP/1.1 abc" leaves 0.
  std::from_chars(rest.data(), rest.data() + rest.size(), code);
  return code;
}

std::optional<std::string> AnswerHeader(const std::vector<std::string>& headers, std::string_view name) {
  // Starting at 1 skips the status line, so a header named like it is never matched there.
  for (std::size_t i = 1; i < headers.size(); ++i) {
    const std::string_view line = headers[i];
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !EqualsIgnoreCase(Trimmed(line.substr(0, colon)), name)) continue;
    return std::string(Trimmed(line.substr(colon + 1)));
  }
  return std::nullopt;
}

std::string AnswerValidator(const std::vector<std::string>& headers) {
  const std::optional<std::string> etag = AnswerHeader(headers, "ETag");
  // An ETag that is present but empty or weak falls through to Last-Modified.
  if (etag && !etag->empty() && !etag->starts_with("W/")) return *etag;
  return AnswerHeader(headers, "Last-Modified").value_or("");
}

std::optional<ContentRange> ParseContentRange(std::string_view value) {
  value = Trimmed(value);
  constexpr std::string_view kUnit = "bytes ";
  if (value.size() < kUnit.size() || !EqualsIgnoreCase(value.substr(0, kUnit.size()), kUnit)) return std::nullopt;
  value.remove_prefix(kUnit.size());
  const std::size_t dash = value.find('-');
  const std::size_t slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return std::nullopt;
  const auto first = WholeNumber(Trimmed(value.substr(0, dash)));
  const auto last = WholeNumber(Trimmed(value.substr(dash + 1, slash - dash - 1)));
  const auto total = WholeNumber(Trimmed(value.substr(slash + 1)));
  // Requires first <= last < total: "bytes 0-499/500" passes, while "bytes 0-500/500" and "bytes
  // 9-3/20" fail.
  if (!first || !last || !total || *first > *last || *last >= *total) return std::nullopt;
  return ContentRange{*first, *last, *total};
}

}  // namespace qel
