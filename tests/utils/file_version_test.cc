#include "utils/file_version.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "testing/fakes/fake_version_resources.h"

namespace qel {
namespace {

using Parts = std::array<std::uint16_t, 4>;

// Version is seeded with 9s so that a part the parser leaves unwritten would show; every case
// expects all four parts to be overwritten.
Parts Parse(const std::string& text) {
  TFileVerRec rec;
  rec.Version = {9, 9, 9, 9};
  rec.VersionStr = text;
  ParseVersionStr(rec);
  return rec.Version;
}

TEST(ParseVersionStrTest, ReadsTheVersionTable) {
  struct Case {
    const char* text;
    Parts parts;
  };
  const Case cases[] = {
      {"1.2.3.4", {1, 2, 3, 4}},
      {"", {0, 0, 0, 0}},
      {"5.1", {5, 0, 0, 1}},
      {"7", {0, 0, 0, 7}},
      {"1.2.3.", {1, 2, 3, 0}},
      {"1..3.4", {1, 0, 3, 4}},
      {"1.a.3.4", {1, 0, 3, 4}},
      {"1. 2.3.4", {1, 2, 3, 4}},
      {"1.2 .3.4", {1, 0, 3, 4}},
      {"1.70000.0.0", {1, 4464, 0, 0}},
      {"1.2.3.4.5", {1, 2, 3, 5}},
      {"1.2.3.4.5.6", {1, 2, 3, 6}},
      {"1.2.3.4.5.6.", {1, 2, 3, 6}},
      {"65535.65535.65535.65535", {65535, 65535, 65535, 65535}},
      {"-1.0.0.0", {65535, 0, 0, 0}},
      {"$10.0x10.x1f.0XFF", {16, 16, 31, 255}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.text), c.parts) << '"' << c.text << '"';
  }
}

// A part is read as a signed 32-bit number, decimal or hex with "$", "0x" or "0X", and only its
// low 16 bits are kept: 70000 = 65536 + 4464 gives 4464, and -0x10 = -16 gives 65536 - 16 = 65520.
// Text beyond 32 bits, a trailing character, or a leading tab makes the whole part 0; leading
// spaces are allowed.
TEST(VersionPartToIntTest, ReadsSigned32BitTextAndKeepsTheLow16Bits) {
  struct Case {
    const char* text;
    std::uint16_t value;
  };
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"   42", 42},
      {"+42", 42},
      {"-1", 65535},
      {"65536", 0},
      {"70000", 4464},
      {"2147483647", 65535},
      {"-2147483648", 0},
      {"2147483648", 0},     // beyond 32 bits: unreadable
      {"99999999999", 0},
      {"$FFFF", 65535},
      {"$1FFFF", 65535},
      {"$FFFFFFFF", 65535},  // the pattern of -1
      {"$100000000", 0},
      {"0x1a", 26},
      {"-0x10", 65520},
      {"", 0},
      {" ", 0},
      {"+", 0},
      {"$", 0},
      {"0x", 0},
      {"abc", 0},
      {"12a", 0},
      {"12 ", 0},
      {"1 2", 0},
      {"\t12", 0},
      {"--1", 0},
      {"$-1", 0},
      {"0x0x1", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VersionPartToInt(c.text), c.value) << '"' << c.text << '"';
  }
}

// Only the text is set; Version keeps the record's default, so the comparison must use the text.
TFileVerRec Text(const std::string& text) {
  TFileVerRec rec;
  rec.VersionStr = text;
  return rec;
}

TEST(IsVersionNewerTest, OrdersPartByPartMostSignificantFirst) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  };
  const Case cases[] = {
      {"1.10.0.0", "1.9.9.9", true},
      {"1.9.9.9", "1.10.0.0", false},
      {"2.0.0.0", "1.65535.65535.65535", true},
      {"1.65535.65535.65535", "2.0.0.0", false},
      {"1.2.3.5", "1.2.3.4", true},
      {"1.2.3.4", "1.2.3.4", false},
      {"5.1", "5.0.0.1", false},  // the same version written two ways
      {"0.0.0.1", "", true},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsVersionNewer(Text(c.a), Text(c.b)), c.newer) << c.a << " vs " << c.b;
  }
}

TEST(IsVersionNewerTest, ComparesByTextWhenThereIsTextAndByPartsOtherwise) {
  TFileVerRec text_says_old = Text("1.0.0.0");
  text_says_old.Version = {9, 0, 0, 0};
  TFileVerRec parts_only;
  parts_only.Version = {2, 0, 0, 0};

  EXPECT_FALSE(IsVersionNewer(text_says_old, parts_only));
  EXPECT_TRUE(IsVersionNewer(parts_only, text_says_old));
  EXPECT_EQ(text_says_old.Version, (Parts{9, 0, 0, 0}));  // the caller's copy is untouched
}

class ReadFileVersionTest : public ::testing::Test {
 protected:
  struct Read {
    Parts parts;
    std::string text;
  };

  Read ReadVersion(const std::string& file) {
    // The 7s and "stale" are seeds, so a failed read must still overwrite every output.
    Read read{{7, 7, 7, 7}, "stale"};
    ReadFileVersion(versions_, file, read.parts[0], read.parts[1], read.parts[2], read.parts[3],
                    read.text);
    return read;
  }

  testing::FakeVersionResources versions_;
};

TEST_F(ReadFileVersionTest, SplitsTheFileVersionWordsIntoFourParts) {
  // 65535 in the second word shows that each part uses the full 16-bit range.
  versions_.SetVersion("prog.exe", 4, 65535, 0, 1207);
  const Read read = ReadVersion("prog.exe");
  EXPECT_EQ(read.parts, (Parts{4, 65535, 0, 1207}));
  EXPECT_EQ(read.text, "4.65535.0.1207");
  EXPECT_EQ(FileVersionText(versions_, "prog.exe"), "4.65535.0.1207");
}

TEST_F(ReadFileVersionTest, EveryFailureReadsAsZeroWithoutRaising) {
  // Three ways to fail: a file that has version strings but no version numbers, a read that
  // reports an error, and a file the fake does not know.
  versions_.SetString("strings_only.exe", "SpecialBuild", "Updater");
  versions_.SetFailure("broken.exe", "read error");
  for (const char* file : {"missing.exe", "strings_only.exe", "broken.exe"}) {
    const Read read = ReadVersion(file);
    EXPECT_EQ(read.parts, (Parts{0, 0, 0, 0})) << file;
    EXPECT_EQ(read.text, "0.0.0.0") << file;
  }
}

TEST_F(ReadFileVersionTest, AtLeastIsTrueForEqualAndLaterFileVersions) {
  versions_.SetVersion("prog.exe", 3, 2, 1, 0);
  struct Case {
    const char* file;
    const char* wanted;
    bool at_least;
  };
  const Case cases[] = {
      {"prog.exe", "3.2.1.0", true},
      {"prog.exe", "3.2.0.9", true},
      {"prog.exe", "3.2.1.1", false},
      {"prog.exe", "3.10", true},  // reads as 3.0.0.10
      {"missing.exe", "0.0.0.0", true},
      {"missing.exe", "", true},
      {"missing.exe", "abc", true},
      {"missing.exe", "0.0.0.1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileVersionAtLeast(versions_, c.file, c.wanted), c.at_least)
        << c.file << " at least " << c.wanted;
  }
}

}  // namespace
}  // namespace qel
