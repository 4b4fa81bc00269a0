// The rules of a signed configuration, as tables of cases.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "configuration/signed_rules.h"
#include "utils/name_value_list.h"

namespace qel::configuration {
namespace {

using std::chrono::sys_days;
using std::chrono::sys_seconds;
using namespace std::chrono_literals;

// Adds the lines one by one in the given order. The order matters because the first line with a
// given name is the one that is read.
NameValueList ListOf(const std::vector<std::string>& lines) {
  NameValueList list;
  for (const std::string& line : lines) list.Add(line);
  return list;
}

// The same 64 hexadecimal digits appear in lowercase and in uppercase. The uppercase form checks
// that a digest is read back in lowercase.
const std::string kDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kDigestUpper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";

TEST(ReadExpectedFileTest, DigestAndSizeOfAnEntry) {
  struct Case {
    std::vector<std::string> lines;
    std::optional<ExpectedFile> expected;  // nullopt: a problem
  };
  // Accepted cases show that key names ignore letter case, that a size of 0 is valid and that an
  // 18-digit size is accepted. Refused cases include a missing or empty size, keys of another
  // entry, digests with 63 or 65 digits, a 'g' or a leading space, sizes written with a sign, a
  // space, a prefix or a '$', and a 20-digit size.
  const Case cases[] = {
      {{"file0sha256=" + kDigestUpper, "FILE0SIZE=1234"}, ExpectedFile{kDigest, 1234}},
      {{"FILE0SHA256=" + kDigest, "FILE0SIZE=0"}, ExpectedFile{kDigest, 0}},
      {{"FILE0SHA256=" + kDigest, "FILE0SIZE=999999999999999999"}, ExpectedFile{kDigest, 999999999999999999}},
      {{}, std::nullopt},
      // Without its size a signed download would have no bound.
      {{"FILE0SHA256=" + kDigest}, std::nullopt},
      {{"FILE0SHA256=" + kDigest, "FILE0SIZE="}, std::nullopt},
      {{"FILE1SHA256=" + kDigest, "FILE0SIZE=12"}, std::nullopt},
      {{"FILE0SHA256=" + kDigest.substr(1)}, std::nullopt},
      {{"FILE0SHA256=" + kDigest + "0"}, std::nullopt},
      {{"FILE0SHA256=" + kDigest.substr(1) + "g"}, std::nullopt},
      {{"FILE0SHA256= " + kDigest.substr(1)}, std::nullopt},
      {{"FILE0SHA256=" + kDigest, "FILE0SIZE=+12"}, std::nullopt},
      {{"FILE0SHA256=" + kDigest, "FILE0SIZE=-12"}, std::nullopt},
      {{"FILE0SHA256=" + kDigest, "FILE0SIZE= 12"}, std::nullopt},
      {{"FILE0SHA256=" + kDigest, "FILE0SIZE=12 "}, std::nullopt},
      {{"FILE0SHA256=" + kDigest, "FILE0SIZE=0x12"}, std::nullopt},
      {{"FILE0SHA256=" + kDigest, "FILE0SIZE=$12"}, std::nullopt},
      {{"FILE0SHA256=" + kDigest, "FILE0SIZE=99999999999999999999"}, std::nullopt},
  };
  for (const Case& c : cases) {
    const ExpectedFileOrProblem read = ReadExpectedFile(ListOf(c.lines), 0);
    // The last line is usually the one that makes the case, so it labels any failure.
    const std::string shown = c.lines.empty() ? "(no lines)" : c.lines.back();
    // ASSERT stops the test at a mismatch, before the dereferences below could reach an empty
    // optional.
    ASSERT_EQ(read.expected.has_value(), c.expected.has_value()) << shown << ": " << read.problem;
    if (!c.expected) {
      // A refusal must always say why.
      EXPECT_FALSE(read.problem.empty()) << shown;
      continue;
    }
    EXPECT_EQ(read.expected->sha256, c.expected->sha256) << shown;
    EXPECT_EQ(read.expected->size, c.expected->size) << shown;
  }
}

// Only the form YYYY-MM-DDThh:mm:ssZ is accepted, with an uppercase T and Z and two-digit fields.
// The date must exist on the calendar: February 29 is accepted in 2024 but not in 2023. Hours run
// from 0 to 23 and minutes and seconds from 0 to 59, so a 60th second is refused. Offsets, a space
// in place of the T, and surrounding spaces are refused.
TEST(ParseUtcTimeTest, OnlyRealTimesInTheOneForm) {
  using std::chrono::February;
  struct Case {
    const char* text;
    std::optional<sys_seconds> time;
  };
  const Case cases[] = {
      {"2024-02-29T12:34:56Z", sys_days{2024y / February / 29} + 12h + 34min + 56s},
      {"1999-12-31T23:59:59Z", sys_days{1999y / 12 / 31} + 23h + 59min + 59s},
      {"2030-01-01T00:00:00Z", sys_days{2030y / 1 / 1}},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2024-02-30T00:00:00Z", std::nullopt},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-01-00T00:00:00Z", std::nullopt},
      {"2024-01-01T24:00:00Z", std::nullopt},
      {"2024-01-01T23:60:00Z", std::nullopt},
      {"2024-01-01T23:59:60Z", std::nullopt},
      {"2024-01-01T00:00:00", std::nullopt},
      {"2024-01-01t00:00:00Z", std::nullopt},
      {"2024-01-01T00:00:00z", std::nullopt},
      {"2024-01-01 00:00:00Z", std::nullopt},
      {"2024-01-01T00:00:00+00:00", std::nullopt},
      {"2024-1-01T00:00:00Z", std::nullopt},
      {" 2024-01-01T00:00:00Z", std::nullopt},
      {"2024-01-01T00:00:0 Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<sys_seconds> parsed = ParseUtcTime(c.text);
    EXPECT_EQ(parsed, c.time) << c.text;
    if (parsed) {
      // Formatting a parsed time must give back exactly the same text, so that both functions keep
      // to the one form.
      EXPECT_EQ(FormatUtcTime(*parsed), c.text);
    }
  }
}

TEST(CheckSignedConfigurationTest, NameVersionExpiryAndEntries) {
  // The clock reads 2025-06-15 12:00:00, which is what the EXPIRES cases are measured against.
  const sys_seconds now = sys_days{2025y / 6 / 15} + 12h;
  const std::vector<std::string> entry0 = {"CONFIGNAME=Updater", "FILECOUNT=1", "FILE0NAME=app.exe",
                                           "FILE0SHA256=" + kDigest, "FILE0SIZE=10"};
  struct Case {
    const char* what;
    std::vector<std::string> lines;  // after "FOUNDIT" and entry 0
    // nullopt means that no version has been accepted before, as on a first run. Otherwise a
    // version equal to or above this one passes, and a lower one is a rollback.
    std::optional<std::int32_t> highest_accepted;
    const char* problem_part;  // empty: accepted
    // This is only checked for accepted cases, so refused cases leave it at 0.
    std::int32_t version = 0;
  };
  // An expiry equal to the clock already counts as stale; only a later one passes. 2147483648 is
  // one more than the largest 32-bit signed value. "rollback before expiry" shows that the
  // rollback is reported even when the expiry has also passed.
  const Case cases[] = {
      {"first run", {"MANIFESTVERSION=5"}, std::nullopt, "", 5},
      {"higher than accepted", {"MANIFESTVERSION=5"}, 4, "", 5},
      {"equal to accepted", {"MANIFESTVERSION=5"}, 5, "", 5},
      {"rollback", {"MANIFESTVERSION=5"}, 6, "rollback"},
      {"no version", {}, std::nullopt, "has no MANIFESTVERSION"},
      {"empty version", {"MANIFESTVERSION="}, std::nullopt, "has no MANIFESTVERSION"},
      {"version not a number", {"MANIFESTVERSION=5a"}, std::nullopt, "not a whole number"},
      {"version too large", {"MANIFESTVERSION=2147483648"}, std::nullopt, "not a whole number"},
      {"expires later", {"MANIFESTVERSION=1", "EXPIRES=2025-06-15T12:00:01Z"}, std::nullopt, "", 1},
      {"expires now", {"MANIFESTVERSION=1", "EXPIRES=2025-06-15T12:00:00Z"}, std::nullopt, "stale"},
      {"expired", {"MANIFESTVERSION=1", "EXPIRES=2025-06-15T11:59:59Z"}, std::nullopt, "stale"},
      {"expiry malformed", {"MANIFESTVERSION=1", "EXPIRES=2025-06-15 12:00:01"}, std::nullopt, "EXPIRES"},
      {"rollback before expiry", {"MANIFESTVERSION=1", "EXPIRES=2020-01-01T00:00:00Z"}, 2, "rollback"},
      {"entry without digest", {"MANIFESTVERSION=1", "FILECOUNT=2"}, std::nullopt, "entry 1 has no FILE1SHA256"},
      {"entry with a bad size", {"MANIFESTVERSION=1", "FILE0SIZE=12k"}, std::nullopt, "FILE0SIZE"},
      {"entry without size", {"MANIFESTVERSION=1", "FILE0SIZE="}, std::nullopt, "entry 0 has no FILE0SIZE"},
      {"name in another case", {"MANIFESTVERSION=1", "CONFIGNAME=UPDATER"}, std::nullopt, "", 1},
      {"no name", {"MANIFESTVERSION=1", "CONFIGNAME="}, std::nullopt, "has no CONFIGNAME"},
      {"another configuration", {"MANIFESTVERSION=1", "CONFIGNAME=qelUpdateStarterNew"}, std::nullopt,
       "is another configuration: its CONFIGNAME is qelUpdateStarterNew where Updater was requested"},
  };
  for (const Case& c : cases) {
    // The marker goes first in every case, so these cases never hit the missing-marker refusal.
    std::vector<std::string> lines = {"FOUNDIT"};
    // An earlier line wins, as the program reads: a case's FILECOUNT goes first.
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    // Entry 0 comes last, so its CONFIGNAME=Updater and FILE0SIZE=10 only count where the case
    // gives no line of its own.
    lines.insert(lines.end(), entry0.begin(), entry0.end());
    const ManifestVerdict verdict = CheckSignedConfiguration(ListOf(lines), "Updater", c.highest_accepted, now);
    const std::string part = c.problem_part;
    if (part.empty()) {
      EXPECT_EQ(verdict.problem, "") << c.what;
      EXPECT_EQ(verdict.version, c.version) << c.what;
    } else {
      // Matching only a part of the problem lets each case pin the words that tell it apart.
      EXPECT_NE(verdict.problem.find(part), std::string::npos) << c.what << ": " << verdict.problem;
    }
  }
}

TEST(CheckSignedConfigurationTest, RefusesAConfigurationWithoutItsMarker) {
  // The name, version and count are all valid, so only the missing "FOUNDIT" line can cause the
  // refusal.
  const ManifestVerdict verdict = CheckSignedConfiguration(ListOf({"CONFIGNAME=x", "MANIFESTVERSION=1", "FILECOUNT=0"}),
                                                           "x", std::nullopt, sys_days{2025y / 6 / 15});
  EXPECT_EQ(verdict.problem, kNoMarker);
}

// Whether the count is not a number, empty or absent, the check still accepts the configuration
// with its version, and no entry is examined.
TEST(CheckSignedConfigurationTest, LeavesAFileCountThatIsNoNumberToTheFileLoop) {
  const sys_seconds now = sys_days{2025y / 6 / 15};
  for (const char* count : {"FILECOUNT=many", "FILECOUNT=", "NOFILECOUNT=1"}) {
    const ManifestVerdict verdict =
        CheckSignedConfiguration(ListOf({"FOUNDIT", "CONFIGNAME=x", "MANIFESTVERSION=7", count}), "x",
                                 std::nullopt, now);
    EXPECT_EQ(verdict.problem, "") << count;
    EXPECT_EQ(verdict.version, 7) << count;
  }
}

}  // namespace
}  // namespace qel::configuration
