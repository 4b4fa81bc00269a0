// The roll-out keys of a server configuration and the bucket rule.
#include "configuration/rollout.h"

#include <gtest/gtest.h>

#include <string>

#include "utils/name_value_list.h"

namespace qel::configuration {
namespace {

// Builds a list from one block of text whose lines are separated by newlines, so that a test can
// write a whole configuration as a single string.
NameValueList Configuration(const std::string& text) {
  NameValueList list;
  list.SetText(text);
  return list;
}

// A percentage is accepted only as plain decimal digits whose value is from 0 to 100. Leading
// zeros are allowed, so "050" gives 50. A sign, a space on either side, a percent sign, a letter O
// in place of a zero, a hexadecimal prefix, a decimal point and the empty text are all refused.
TEST(RolloutTest, PercentagesAreWholeNumbersFrom0To100) {
  struct Case {
    const char* text;
    std::optional<int> percent;
  };
  const Case cases[] = {
      {"0", 0},          {"10", 10},          {"100", 100},        {"050", 50},
      {"101", {}},       {"1000", {}},        {"-1", {}},          {"+5", {}},
      {" 5", {}},        {"5 ", {}},          {"5%", {}},          {"1O", {}},
      {"$10", {}},       {"0x10", {}},        {"2.5", {}},         {"", {}},
  };
  // The quoted text is printed with each failure, so that a case such as " 5" shows its space.
  for (const Case& c : cases) EXPECT_EQ(ParseRolloutPercent(c.text), c.percent) << "'" << c.text << "'";
}

TEST(RolloutTest, AnEntryWithoutTheKeyGoesToEveryInstallation) {
  const NameValueList configuration = Configuration(
      "FILECOUNT=3\nFILE0NAME=a.exe\nFILE1NAME=b.exe\nFILE1ROLLOUT=\nFILE2NAME=c.exe\nfile2rollout=25\n"
      "FILE2ROLLOUT=75\n");
  // Entry 0 has a name but no roll-out key, so it reads as 100 percent with no problem.
  EXPECT_EQ(ReadRollout(configuration, 0).percent, 100);
  EXPECT_EQ(ReadRollout(configuration, 0).problem, "");
  EXPECT_EQ(ReadRollout(configuration, 1).percent, 100) << "an empty value counts as no key";
  // Entry 2's lowercase "file2rollout=25" comes before "FILE2ROLLOUT=75", and 25 is the value
  // read.
  EXPECT_EQ(ReadRollout(configuration, 2).percent, 25) << "the first line of the name wins, any letter case";
}

TEST(RolloutTest, AValueThatIsNoPercentageHoldsTheReleaseBackAndSaysWhy) {
  // A configuration made of this single line is enough, because the entry is looked up by its
  // number alone.
  const Rollout rollout = ReadRollout(Configuration("FILE4ROLLOUT=150\n"), 4);
  // A bad value gives 0 percent, so no installation takes the release, and the problem quotes the
  // key and its value as written.
  EXPECT_EQ(rollout.percent, 0);
  EXPECT_EQ(rollout.problem, "FILE4ROLLOUT=150 is not a whole number from 0 to 100");
}

TEST(RolloutTest, AnIdentityIs32HexadecimalDigits) {
  // Digits in either letter case pass. The cases below refuse 31 and 33 digits, a non-hexadecimal
  // 'g', a leading space and the empty text.
  EXPECT_TRUE(IsInstallationId("0123456789abcdef0123456789ABCDEF"));
  EXPECT_FALSE(IsInstallationId("0123456789abcdef0123456789abcde"));
  EXPECT_FALSE(IsInstallationId("0123456789abcdef0123456789abcdef0"));
  EXPECT_FALSE(IsInstallationId("0123456789abcdef0123456789abcdeg"));
  EXPECT_FALSE(IsInstallationId(" 123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(IsInstallationId(""));
  // The length 16 is given so that the leading zero byte stays in the string. Each byte becomes
  // two lowercase digits in order, for example 0x00 gives "00" and 0xAB gives "ab", which makes 32
  // digits.
  EXPECT_EQ(InstallationIdText(std::string("\x00\x01\xAB\xff\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0", 16)),
            "0001abff102030405060708090a0b0c0");
}

// Only the first 16 hex digits count, read as a number. For example 0x63 = 99 gives 99, 0x64 = 100
// gives 0, 0xffffffffffffffff = 18446744073709551615 gives 15, and 0x100000000 = 4294967296 gives
// 96. Uppercase digits give the same bucket.
TEST(RolloutTest, TheBucketIsTheDigestsFirst64BitsModulo100) {
  struct Case {
    const char* digest;
    int bucket;
  };
  const Case cases[] = {
      {"0000000000000000ffffffffffffffffffffffffffffffffffffffffffffffff", 0},
      {"0000000000000063ffffffffffffffffffffffffffffffffffffffffffffffff", 99},
      {"0000000000000064ffffffffffffffffffffffffffffffffffffffffffffffff", 0},
      {"ffffffffffffffff0000000000000000000000000000000000000000000000", 15},
      {"FFFFFFFFFFFFFFFF0000000000000000000000000000000000000000000000", 15},
      {"0000000100000000ffffffffffffffffffffffffffffffffffffffffffffffff", 96},
  };
  for (const Case& c : cases) EXPECT_EQ(BucketOfDigest(c.digest), c.bucket) << c.digest;
}

TEST(RolloutTest, TheBucketInputIgnoresLetterCaseOfIdentityAndName) {
  // The identity and the file name are lowercased and the version is kept as it stands, all joined
  // by newlines.
  EXPECT_EQ(BucketInput("ABCDEF0123456789ABCDEF0123456789", "Setup.EXE", "1.2.0.0"),
            "abcdef0123456789abcdef0123456789\nsetup.exe\n1.2.0.0");
  // A new version changes the input, so an installation's bucket can differ from one release to
  // the next.
  EXPECT_NE(BucketInput("abcdef0123456789abcdef0123456789", "setup.exe", "1.2.0.0"),
            BucketInput("abcdef0123456789abcdef0123456789", "setup.exe", "1.2.0.1"));
}

TEST(RolloutTest, OnlyBucketsBelowThePercentageTakeTheRelease) {
  // A release goes to buckets strictly below the percentage. At 0 percent no bucket takes it. At
  // 10 percent buckets 0 to 9 do, which is ten of the hundred. At 100 percent bucket 99, the
  // highest, takes it too.
  EXPECT_FALSE(TakesRelease(0, 0));
  EXPECT_TRUE(TakesRelease(0, 1));
  EXPECT_TRUE(TakesRelease(9, 10));
  EXPECT_FALSE(TakesRelease(10, 10));
  EXPECT_TRUE(TakesRelease(99, 100));
}

TEST(RolloutTest, TheHeldBackLineNamesTheReleaseAndThePercentage) {
  EXPECT_EQ(HeldBackLine("setup.exe", "2.0.0.0", 10),
            "setup.exe 2.0.0.0 is held back for this installation (roll-out at 10%)");
  // With an empty version the line shows the name alone, with no doubled space.
  EXPECT_EQ(HeldBackLine("notes.txt", "", 0), "notes.txt is held back for this installation (roll-out at 0%)");
}

}  // namespace
}  // namespace qel::configuration
