#include "utils/name_value_list.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "testing/fakes/fake_files.h"

namespace qel {
namespace {

NameValueList ListOf(std::initializer_list<const char*> lines) {
  NameValueList list;
  for (const char* line : lines) list.Add(line);
  return list;
}

struct NameCase {
  const char* what;
  const char* line;
  const char* name;
  int index;
  const char* value;
};

class NameLookupTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameLookupTest, FindsNameBeforeFirstEqualsSign) {
  const NameCase& c = GetParam();
  const NameValueList list = ListOf({"[Section]", c.line});
  EXPECT_EQ(list.IndexOfName(c.name), c.index) << c.what;
  EXPECT_EQ(list.Values(c.name), c.value) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, NameLookupTest,
    ::testing::Values(NameCase{"exact name", "SERVERPATH=x", "SERVERPATH", 1, "x"},
                      NameCase{"name in other case", "serverpath=x", "SERVERPATH", 1, "x"},
                      NameCase{"blank before the equals sign is part of the name", "SERVERPATH = x", "SERVERPATH",
                               -1, ""},
                      NameCase{"the name with its blank", "SERVERPATH = x", "SERVERPATH ", 1, " x"},
                      NameCase{"value kept verbatim", "KEY= a b ", "KEY", 1, " a b "},
                      NameCase{"value keeps later equals signs", "A=b=c", "A", 1, "b=c"},
                      NameCase{"empty value", "CONSOLE=", "CONSOLE", 1, ""},
                      NameCase{"a line without equals sign has no name", "CONSOLE", "CONSOLE", -1, ""},
                      NameCase{"a section header names nothing", "x=1", "[Section]", -1, ""},
                      NameCase{"prefix is not the name", "SERVERPATH2=y", "SERVERPATH", -1, ""}));

TEST(NameValueListTest, TwoLinesWithTheSameNameFindTheFirst) {
  NameValueList list = ListOf({"FILE0RAN=FALSE", "OTHER=1", "file0ran=TRUE"});
  EXPECT_EQ(list.IndexOfName("FILE0RAN"), 0);
  EXPECT_EQ(list.Values("FILE0RAN"), "FALSE");
  list.Delete(0);
  list.Add("FILE0RAN=NEW");
  EXPECT_EQ(list.Values("FILE0RAN"), "TRUE");
}

TEST(NameValueListTest, IndexOfComparesWholeLinesIgnoringCase) {
  const NameValueList list = ListOf({"DEBUG=1", "debug", "DEBUG"});
  EXPECT_EQ(list.IndexOf("DEBUG"), 1);
  EXPECT_EQ(list.IndexOf("VISUALDEBUG"), -1);
}

TEST(NameValueListTest, EditsKeepOrder) {
  NameValueList list = ListOf({"a", "b", "c"});
  list.Delete(1);
  list.Insert(0, "z");
  list[2] = "C";
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"z", "a", "C"}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.Text(), "");
}

TEST(NameValueListTest, TextEndsEveryLineWithCrLf) {
  EXPECT_EQ(ListOf({"a=1", "", "b"}).Text(), "a=1\r\n\r\nb\r\n");
}

struct SplitCase {
  const char* what;
  std::string_view bytes;
  std::vector<std::string> lines;
};

class SetTextTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SetTextTest, SplitsAtEveryKindOfLineBreak) {
  NameValueList list = ListOf({"old"});
  list.SetText(GetParam().bytes);
  EXPECT_EQ(list.Lines(), GetParam().lines) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SetTextTest,
    ::testing::Values(SplitCase{"CR LF", "a=1\r\nb=2\r\n", {"a=1", "b=2"}},
                      SplitCase{"CR only", "a=1\rb=2\r", {"a=1", "b=2"}},
                      SplitCase{"LF only", "a=1\nb=2", {"a=1", "b=2"}},
                      SplitCase{"mixed, with empty lines", "a\r\n\nb\r\rc", {"a", "", "b", "", "c"}},
                      SplitCase{"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
                      SplitCase{"empty text", "", {}},
                      SplitCase{"UTF-8 mark", "\xEF\xBB\xBFk=Z\xC3\xBCrich\r\n", {"k=Z\xC3\xBCrich"}},
                      SplitCase{"UTF-16 LE mark", std::string_view("\xFF\xFEk\0=\0\xFC\0\n\0x\0", 12),
                                {"k=\xC3\xBC", "x"}},
                      SplitCase{"UTF-16 BE mark", std::string_view("\xFE\xFF\0k\0=\0\xFC\0\r", 10), {"k=\xC3\xBC"}},
                      SplitCase{"UTF-16 surrogate pair", std::string_view("\xFF\xFE\x3D\xD8\x00\xDE", 6),
                                {"\xF0\x9F\x98\x80"}},
                      SplitCase{"UTF-16 lone surrogate", std::string_view("\xFF\xFE\x3D\xD8", 4), {"\xEF\xBF\xBD"}},
                      SplitCase{"ANSI bytes kept as they are", "\xFC=\xFF", {"\xFC=\xFF"}}));

class NameValueListFileTest : public ::testing::Test {
 protected:
  NameValueListFileTest() { files_.AddDirectory("/p"); }

  testing::FakeFiles files_;
};

struct RoundTripCase {
  const char* what;
  std::string bytes;
  TextEncoding encoding;
};

class RoundTripTest : public NameValueListFileTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTripTest, SavesInTheEncodingItWasLoadedWith) {
  files_.AddFile("/p/in.ini", GetParam().bytes);
  NameValueList list;
  list.LoadFromFile(files_, "/p/in.ini");
  EXPECT_EQ(list.Encoding(), GetParam().encoding) << GetParam().what;
  list.SaveToFile(files_, "/p/out.ini");
  EXPECT_EQ(files_.Content("/p/out.ini"), GetParam().bytes) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, RoundTripTest,
    ::testing::Values(RoundTripCase{"ANSI", "A=1\r\nB=\xC3\xA9\r\n", TextEncoding::kAnsi},
                      RoundTripCase{"UTF-8 mark", "\xEF\xBB\xBF" "A=1\r\n", TextEncoding::kUtf8Bom},
                      RoundTripCase{"UTF-16 LE",
                                    std::string("\xFF\xFE" "A\0=\0\xE9\0\r\0\n\0\x3D\xD8\x00\xDE\r\0\n\0", 20),
                                    TextEncoding::kUtf16Le},
                      RoundTripCase{"UTF-16 BE", std::string("\xFE\xFF\0A\0=\0\xE9\0\r\0\n", 12),
                                    TextEncoding::kUtf16Be}));

TEST_F(NameValueListFileTest, ListNeverLoadedSavesAnsiWithoutMark) {
  NameValueList list;
  list.Add("K=\xC3\xA9");
  list.SaveToFile(files_, "/p/new.ini");
  EXPECT_EQ(files_.Content("/p/new.ini"), "K=\xC3\xA9\r\n");
}

TEST_F(NameValueListFileTest, CrOnlyFileIsSavedWithCrLf) {
  files_.AddFile("/p/mac.ini", "A=1\rB=2");
  NameValueList list;
  list.LoadFromFile(files_, "/p/mac.ini");
  list.SaveToFile(files_, "/p/mac.ini");
  EXPECT_EQ(files_.Content("/p/mac.ini"), "A=1\r\nB=2\r\n");
}

TEST_F(NameValueListFileTest, UnreadableFileRaisesAndKeepsTheList) {
  files_.AddFile("/p/bad.ini", "A=1");
  files_.FailReadsOf("/p/bad.ini");
  NameValueList list = ListOf({"kept=1"});
  EXPECT_THROW(list.LoadFromFile(files_, "/p/bad.ini"), Exception);
  EXPECT_THROW(list.LoadFromFile(files_, "/p/missing.ini"), Exception);
  EXPECT_EQ(list.Lines(), std::vector<std::string>{"kept=1"});
}

TEST_F(NameValueListFileTest, FailedSaveLeavesTheOldFile) {
  files_.AddFile("/p/local.ini", "OLD=1\r\n");
  files_.FailNextAtomicWrite();
  EXPECT_THROW(ListOf({"NEW=1"}).SaveToFile(files_, "/p/local.ini"), Exception);
  EXPECT_EQ(files_.Content("/p/local.ini"), "OLD=1\r\n");
}

}  // namespace
}  // namespace qel
