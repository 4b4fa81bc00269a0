#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "utils/name_value_list.h"

namespace qel::configuration {

// The rules of a signed server configuration: the keys it adds to the
// format (they mean nothing to a program or tool that does not know them)
// and what they must say. The signature itself is the signing library's.
inline constexpr char kManifestVersionKey[] = "MANIFESTVERSION";
inline constexpr char kExpiresKey[] = "EXPIRES";
// Which configuration it is: the name it is requested by, without ".ini",
// so that a signed configuration cannot be served in place of another.
inline constexpr char kConfigurationNameKey[] = "CONFIGNAME";
std::string DigestKey(int entry);  // "FILE<n>SHA256"
std::string SizeKey(int entry);    // "FILE<n>SIZE"

// What a listed file must be, from its entry's FILE<n>SHA256 (64
// hexadecimal digits, either case; kept in lower case) and FILE<n>SIZE
// (bytes, decimal digits only). Both are required: the size bounds the
// download.
struct ExpectedFile {
  std::string sha256;
  std::uint64_t size = 0;
};

// A SHA-256 as the format gives one: 64 hexadecimal digits, either case;
// in lower case, or nullopt for anything else.
std::optional<std::string> ParseSha256(std::string_view text);
// A size in bytes as the format gives one: decimal digits only, at most 18
// of them; nullopt for anything else.
std::optional<std::uint64_t> ParseSize(std::string_view text);

// The entry's expected file, or the problem with its keys.
struct ExpectedFileOrProblem {
  std::optional<ExpectedFile> expected;
  std::string problem;
};
ExpectedFileOrProblem ReadExpectedFile(const NameValueList& configuration, int entry);

// "YYYY-MM-DDTHH:MM:SSZ", a real date and time of day; nullopt otherwise.
std::optional<std::chrono::sys_seconds> ParseUtcTime(std::string_view text);
std::string FormatUtcTime(std::chrono::sys_seconds time);

// The verdict on a configuration's own rules, once its signature verifies.
struct ManifestVerdict {
  // Empty when accepted; otherwise why it is refused, in a form that reads
  // after "configuration file ".
  std::string problem;
  // MANIFESTVERSION, when accepted.
  std::int32_t version = 0;
};

// Why a configuration that was fetched as `configuration_name` (without
// ".ini") is refused once its signature has verified, in a form that reads
// after "configuration file " (kNoMarker without the marker); empty when it
// is accepted. The rules: the marker; CONFIGNAME is `configuration_name`
// (letter case ignored); MANIFESTVERSION is a whole number not below
// `highest_accepted` (a lower one is a rollback; an equal one is fine);
// EXPIRES when given is a valid time later than `now`; every entry that
// FILECOUNT counts carries a valid digest and size. A FILECOUNT that is no
// whole number is left to the file loop, which reports it. The program and
// the publishers' tool check with this one function.
inline constexpr char kNoMarker[] = "was not found or is incorrect";
ManifestVerdict CheckSignedConfiguration(const NameValueList& configuration, std::string_view configuration_name,
                                         std::optional<std::int32_t> highest_accepted, std::chrono::sys_seconds now);

}  // namespace qel::configuration
