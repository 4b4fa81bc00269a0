/*
 * Checks IniFile over in-memory files at one path. Sections and keys are matched ignoring case and
 * surrounding blanks, and each read goes back to the file, with a missing or unreadable file
 * giving the caller's default. A write replaces only the matching line, adds a missing key at the
 * end of its section, and adds a missing section at the end of the file. It creates the file when
 * it is absent and stores the result with one atomic write. It raises and leaves the file as it
 * was when the value has a line break, the write fails, or the old file cannot be read.
 */
#include "utils/ini_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "testing/fakes/fake_files.h"

namespace qel {
namespace {

constexpr const char* kPath = "/prog/UpdaterParams.ini";

class IniFileTest : public ::testing::Test {
 protected:
  // Replaces whatever content kPath has, so a test can set the file again between reads.
  void Given(std::string content) { files_.AddFile(kPath, std::move(content)); }
  // "<missing>" tells an absent file apart from an empty one in the comparisons.
  std::string Content() { return files_.Content(kPath).value_or("<missing>"); }

  testing::FakeFiles files_;
  // Members are built in declaration order, so files_ exists before ini_ takes it.
  IniFile ini_{files_, kPath};
};

TEST_F(IniFileTest, FindsSectionsAndKeysIgnoringCase) {
  // The blanks inside "[ settings ]" and around the key and value are dropped, and the line
  // starting with ';' is a comment, so "; Key" matches nothing.
  Given("[Other]\r\nKey=other\r\n[ settings ]\r\n; Key=commented\r\n  Local_Num = 42 \r\n");
  EXPECT_EQ(ini_.ReadString("Settings", "LOCAL_NUM", "-"), "42");
  EXPECT_EQ(ini_.ReadString("other", "key", "-"), "other");
  EXPECT_EQ(ini_.ReadString("Settings", "Key", "-"), "-");
  EXPECT_EQ(ini_.ReadString("Missing", "Key", "-"), "-");
  EXPECT_EQ(ini_.ReadString("Settings", "; Key", "-"), "-");
}

TEST_F(IniFileTest, ValueLosesBlanksAndEnclosingQuotes) {
  // Quotes come off only when the same kind stands at both ends, and blanks inside them stay; an
  // unmatched opening quote is kept as part of the value.
  Given("[S]\r\nA=\"  padded \"\r\nB='x'\r\nC=\"open\r\nD=\r\n");
  EXPECT_EQ(ini_.ReadString("S", "A", "-"), "  padded ");
  EXPECT_EQ(ini_.ReadString("S", "B", "-"), "x");
  EXPECT_EQ(ini_.ReadString("S", "C", "-"), "\"open");
  EXPECT_EQ(ini_.ReadString("S", "D", "-"), "");
}

TEST_F(IniFileTest, MissingOrUnreadableFileReadsDefaults) {
  EXPECT_EQ(ini_.ReadString("S", "A", "dflt"), "dflt");
  Given("[S]\r\nA=1\r\n");
  // On reads, an unreadable file is treated like a missing one; writes instead raise (see
  // WriteToUnreadableFileRaisesInsteadOfOverwriting).
  files_.FailReadsOf(kPath);
  EXPECT_EQ(ini_.ReadInteger("S", "A", 7), 7);
}

TEST_F(IniFileTest, EveryReadSeesTheFileAsItIsNow) {
  Given("[S]\r\nA=1\r\n");
  EXPECT_EQ(ini_.ReadInteger("S", "A", 0), 1);
  // Nothing is cached, so the second read sees the new content.
  files_.AddFile(kPath, "[S]\r\nA=2\r\n");
  EXPECT_EQ(ini_.ReadInteger("S", "A", 0), 2);
}

struct IntegerCase {
  const char* text;
  int expected;
};

class ReadIntegerTest : public IniFileTest, public ::testing::WithParamInterface<IntegerCase> {};

TEST_P(ReadIntegerTest, WholeNumbersOnly) {
  // Blanks are trimmed and "$" marks hex, so "$10" reads as 16; "2147483648", one past INT_MAX,
  // gives the default.
  Given(std::string("[Settings]\r\nLocalNumber=") + GetParam().text + "\r\n");
  EXPECT_EQ(ini_.ReadInteger("Settings", "LocalNumber", -99), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Values, ReadIntegerTest,
                         ::testing::Values(IntegerCase{"1234", 1234}, IntegerCase{"-3", -3}, IntegerCase{"+4", 4},
                                           IntegerCase{" 5 ", 5}, IntegerCase{"0", 0}, IntegerCase{"abc", -99},
                                           IntegerCase{"12abc", -99}, IntegerCase{"1.5", -99},
                                           IntegerCase{"", -99}, IntegerCase{"+", -99},
                                           IntegerCase{"2147483647", INT_MAX},
                                           IntegerCase{"2147483648", -99}, IntegerCase{"$10", 16}));

TEST_F(IniFileTest, ReadBoolTakesNumbers) {
  // A value counts as true when it reads as a nonzero whole number; "true" is not a number, so the
  // default is returned either way.
  Given("[S]\r\nZero=0\r\nOne=1\r\nTwo=2\r\nWord=true\r\n");
  EXPECT_FALSE(ini_.ReadBool("S", "Zero", true));
  EXPECT_TRUE(ini_.ReadBool("S", "One", false));
  EXPECT_TRUE(ini_.ReadBool("S", "Two", false));
  EXPECT_FALSE(ini_.ReadBool("S", "Word", false));
  EXPECT_TRUE(ini_.ReadBool("S", "Word", true));
  EXPECT_TRUE(ini_.ReadBool("S", "Missing", true));
}

TEST_F(IniFileTest, WriteReplacesTheValueAndKeepsEverythingElse) {
  // The line keeps the file's spelling of the key but loses the blanks around '='; the same key
  // under [Next] stays as it was.
  Given("; installation\r\n[Settings]\r\nlocal_num = 1\r\nOther=x\r\n\r\n[Next]\r\nLocal_Num=9\r\n");
  ini_.WriteInteger("SETTINGS", "Local_Num", 4711);
  EXPECT_EQ(Content(), "; installation\r\n[Settings]\r\nlocal_num=4711\r\nOther=x\r\n\r\n[Next]\r\nLocal_Num=9\r\n");
}

TEST_F(IniFileTest, MissingKeyGoesToTheEndOfItsSection) {
  // The new key goes after the section's last key and before the blank line that ends it.
  Given("[Settings]\r\nA=1\r\n\r\n[Next]\r\nB=2\r\n");
  ini_.WriteBool("Settings", "Network_Install", true);
  EXPECT_EQ(Content(), "[Settings]\r\nA=1\r\nNetwork_Install=1\r\n\r\n[Next]\r\nB=2\r\n");
}

TEST_F(IniFileTest, MissingSectionGoesToTheEndOfTheFile) {
  Given("[Other]\r\nA=1\r\n");
  ini_.WriteBool("Settings", "Update_Ready", false);
  // A new section is added with no blank line in front of it.
  EXPECT_EQ(Content(), "[Other]\r\nA=1\r\n[Settings]\r\nUpdate_Ready=0\r\n");
}

TEST_F(IniFileTest, MissingFileIsCreated) {
  // The directory must exist for the file to be created; an empty value is written as "Email=".
  files_.AddDirectory("/prog");
  ini_.WriteString("MAIN", "Contact", "Jo Smith");
  ini_.WriteString("MAIN", "Email", "");
  EXPECT_EQ(Content(), "[MAIN]\r\nContact=Jo Smith\r\nEmail=\r\n");
  EXPECT_EQ(ini_.ReadString("main", "contact", ""), "Jo Smith");
}

TEST_F(IniFileTest, SeveralKeysWrittenTogetherGiveWhatOneWriteEachGives) {
  // The entries hit an existing key in another case, a new key written twice in different cases,
  // an empty value and a plain new key. Each start (section present, section absent, no file) must
  // give the same text as separate writes, from a single atomic write.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"a", "1"}, {"New", "x"}, {"NEW", "y"}, {"B", ""}, {"Last", "z"}};
  const std::vector<std::string> starts = {"[S]\r\nA=0\r\n; note\r\nb=2\r\n[T]\r\nA=9\r\n", "[T]\r\nA=9\r\n", "<none>"};
  for (const std::string& start : starts) {
    SCOPED_TRACE(start);
    testing::FakeFiles one_each;
    one_each.AddDirectory("/prog");
    if (start != "<none>") one_each.AddFile(kPath, start);
    IniFile one_each_ini(one_each, kPath);
    for (const auto& [key, value] : entries) one_each_ini.WriteString("S", key, value);

    testing::FakeFiles together;
    together.AddDirectory("/prog");
    if (start != "<none>") together.AddFile(kPath, start);
    IniFile(together, kPath).WriteStrings("S", entries);

    EXPECT_EQ(together.Content(kPath), one_each.Content(kPath));
    EXPECT_EQ(together.AtomicWritesOf(kPath), 1);
  }
}

TEST_F(IniFileTest, SeveralKeysWithALineBreakAmongThemWriteNothing) {
  Given("[S]\r\nA=1\r\n");
  // The line break in the second value stops the whole batch, so the valid first change is not
  // written either.
  EXPECT_THROW(ini_.WriteStrings("S", {{"A", "2"}, {"B", "x\ny"}}), Exception);
  EXPECT_EQ(Content(), "[S]\r\nA=1\r\n");
}

TEST_F(IniFileTest, WriteKeepsTheEncodingOfTheFile) {
  // The bytes before the first section are written back unchanged.
  Given("\xEF\xBB\xBF[S]\r\nA=1\r\n");
  ini_.WriteString("S", "A", "2");
  EXPECT_EQ(Content(), "\xEF\xBB\xBF[S]\r\nA=2\r\n");
}

TEST_F(IniFileTest, FailedWriteRaisesAndLeavesTheOldFile) {
  Given("[S]\r\nA=1\r\n");
  // Only the next atomic write fails, and the old content must survive it.
  files_.FailNextAtomicWrite();
  EXPECT_THROW(ini_.WriteString("S", "A", "2"), Exception);
  EXPECT_EQ(Content(), "[S]\r\nA=1\r\n");
}

TEST_F(IniFileTest, WriteToUnreadableFileRaisesInsteadOfOverwriting) {
  Given("[S]\r\nA=1\r\nB=2\r\n");
  // Taking an unreadable file for an empty one would rewrite it with only A and lose B.
  files_.FailReadsOf(kPath);
  EXPECT_THROW(ini_.WriteString("S", "A", "2"), Exception);
  EXPECT_EQ(Content(), "[S]\r\nA=1\r\nB=2\r\n");
}

TEST_F(IniFileTest, LineBreakInAValueIsRefused) {
  Given("[MAIN]\r\nContact=a\r\n");
  // A value with a line break could add a new section and key to the file, so it is refused.
  EXPECT_THROW(ini_.WriteString("MAIN", "Contact", "Jo\r\n[Settings]\r\nLocal_Num=1"), Exception);
  EXPECT_EQ(Content(), "[MAIN]\r\nContact=a\r\n");
}

TEST_F(IniFileTest, PathWithBackslashesAndOtherCaseFindsTheFile) {
  files_.AddFile("/root/admin/client/Install.INI", "[Settings]\r\nLocalNumber=12\r\n");
  // Backslashes count as path separators, and the path is matched ignoring case.
  IniFile ini(files_, "/root/Admin\\Client\\install.ini");
  EXPECT_EQ(ini.ReadInteger("Settings", "LocalNumber", 0), 12);
}

}  // namespace
}  // namespace qel
