/*
 * Checks the rules a server configuration must keep once its signature has verified, and parses
 * the digests, sizes and UTC times those rules use. CheckSignedConfiguration tests, in this order,
 * the marker, CONFIGNAME, MANIFESTVERSION against the highest version already accepted, EXPIRES
 * against `now`, and then ReadExpectedFile for each entry FILECOUNT counts. The first rule broken
 * returns its reason; on success the verdict carries the version.
 */
#include "configuration/signed_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "configuration/entries.h"
#include "configuration/marker.h"
#include "utils/text_utils.h"
#include "utils/whole_number.h"

namespace qel::configuration {
namespace {


// Reads exactly `digits` decimal digits at `at`.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t digits) {
  // REQUIRES `text` to hold at+digits characters; ParseUtcTime checks the length 20 before any
  // call. Four digits at most reach 9999, well within int.
  int value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<std::string> ParseSha256(std::string_view text) {
  // isxdigit is given an unsigned char because a negative char value would be undefined behaviour.
  const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  if (text.size() != 64 || !std::all_of(text.begin(), text.end(), hex)) return std::nullopt;
  return ToLowerAscii(text);
}

std::optional<std::uint64_t> ParseSize(std::string_view text) {
  // Eighteen digits reach at most 999999999999999999, below 2^64, so the sum cannot overflow;
  // leading zeros are accepted.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::uint64_t size = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    size = size * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return size;
}

std::string DigestKey(int entry) { return EntryKey(entry, "SHA256"); }
std::string SizeKey(int entry) { return EntryKey(entry, "SIZE"); }

ExpectedFileOrProblem ReadExpectedFile(const NameValueList& configuration, int entry) {
  const std::string digest_key = DigestKey(entry);
  const std::string digest_text = configuration.Values(digest_key);
  // A missing key and a malformed one get different messages, both worded to follow "entry <n> ".
  if (digest_text.empty()) return {std::nullopt, "has no " + digest_key};
  std::optional<std::string> digest = ParseSha256(digest_text);
  if (!digest) return {std::nullopt, "has a " + digest_key + " that is not 64 hexadecimal digits"};
  // The digest is checked before the size; a bad digest is reported even when the size is bad too.
  ExpectedFile expected{std::move(*digest)};
  const std::string size_key = SizeKey(entry);
  const std::string size_text = configuration.Values(size_key);
  if (size_text.empty()) return {std::nullopt, "has no " + size_key};
  const std::optional<std::uint64_t> size = ParseSize(size_text);
  if (!size) return {std::nullopt, "has a " + size_key + " that is not a size in bytes"};
  expected.size = *size;
  return {std::move(expected), ""};
}

std::optional<std::chrono::sys_seconds> ParseUtcTime(std::string_view text) {
  using namespace std::chrono;
  // Exactly 20 characters with the separators at fixed places, so every Digits call below reads
  // within the text.
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z') {
    return std::nullopt;
  }
  const auto y = Digits(text, 0, 4), mo = Digits(text, 5, 2), d = Digits(text, 8, 2);
  const auto h = Digits(text, 11, 2), mi = Digits(text, 14, 2), s = Digits(text, 17, 2);
  // Hour 24 and second 60 are refused; the date is checked by the calendar below.
  if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
  // ok() refuses month 13, day 31 of a 30-day month and February 29 outside a leap year.
  if (!date.ok()) return std::nullopt;
  return sys_days{date} + hours{*h} + minutes{*mi} + seconds{*s};
}

std::string FormatUtcTime(std::chrono::sys_seconds time) {
  using namespace std::chrono;
  // floor rather than truncation, so a time before 1970 still gives a time of day from 0 to
  // 23:59:59.
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<seconds> clock{time - day};
  char text[32];
  // Twenty characters plus the terminator fit the buffer, with room left for a year beyond four
  // digits.
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

ManifestVerdict CheckSignedConfiguration(const NameValueList& configuration, std::string_view configuration_name,
                                         std::optional<std::int32_t> highest_accepted, std::chrono::sys_seconds now) {
  // The marker comes first, so a file served in the middle of an update gets kNoMarker rather than
  // a rule's message.
  if (!HasServerIniMarker(configuration)) return {kNoMarker};
  const std::string name = configuration.Values(kConfigurationNameKey);
  if (name.empty()) return {"has no " + std::string(kConfigurationNameKey)};
  if (!EqualsIgnoreCase(name, configuration_name)) {
    return {"is another configuration: its " + std::string(kConfigurationNameKey) + " is " + name + " where " +
            std::string(configuration_name) + " was requested"};
  }
  const std::string version_text = configuration.Values(kManifestVersionKey);
  const std::optional<std::int32_t> version = ParseWholeNumber(version_text);
  if (!version) {
    return {version_text.empty() ? "has no MANIFESTVERSION"
                                 : "has a MANIFESTVERSION that is not a whole number: " + version_text};
  }
  // Without a stored version any MANIFESTVERSION passes; an equal one passes so the same
  // configuration can be fetched again.
  if (highest_accepted && *version < *highest_accepted) {
    return {"is a rollback: its MANIFESTVERSION " + std::to_string(*version) + " is lower than " +
            std::to_string(*highest_accepted) + ", the highest this installation has accepted"};
  }
  const std::string expires_text = configuration.Values(kExpiresKey);
  if (!expires_text.empty()) {
    const std::optional<std::chrono::sys_seconds> expires = ParseUtcTime(expires_text);
    if (!expires) return {"has an EXPIRES that is not a UTC time of the form YYYY-MM-DDTHH:MM:SSZ: " + expires_text};
    // At the very second EXPIRES names the configuration is already stale (>=).
    if (now >= *expires) {
      return {"is stale: it expired at " + expires_text + " and it is now " + FormatUtcTime(now)};
    }
  }
  // A FILECOUNT that does not read counts as 0 here, and a negative one runs no entries.
  const std::int32_t count = ParseWholeNumber(configuration.Values("FILECOUNT")).value_or(0);
  for (int entry = 0; entry < count; ++entry) {
    const ExpectedFileOrProblem expected = ReadExpectedFile(configuration, entry);
    if (!expected.expected) return {"lists a file that cannot be verified: entry " + std::to_string(entry) + " " +
                                    expected.problem};
  }
  return {"", *version};
}

}  // namespace qel::configuration
