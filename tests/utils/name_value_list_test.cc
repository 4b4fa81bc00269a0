/*
 * Checks NameValueList, a list of text lines looked up by the text before each line's first "=",
 * with case ignored. Parameterised cases fix how one line splits into a name and a value. The edit
 * cases first build the lookup index with an IndexOfName call, then check that it still finds the
 * first matching line after Delete, Insert, assignment, Clear or SetText. A randomised test
 * repeats each edit on a plain vector and compares every lookup with a line-by-line scan. The
 * later tests cover whole-line IndexOf, SetValueAsLastLine, Text, line splitting and decoding in
 * SetText, and loading and saving through FakeFiles.
 */
#include "utils/name_value_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <utility>

#include "platform/error.h"
#include "testing/fakes/fake_files.h"
#include "utils/text_utils.h"

namespace qel {
namespace {

// Adds each line in order with Add and no splitting or decoding, so list indices equal positions
// in `lines`.
NameValueList ListOf(const std::vector<std::string>& lines) {
  NameValueList list;
  for (const std::string& line : lines) list.Add(line);
  return list;
}

// One line placed after a "[Section]" header, so a match at index 1 is that line; an index of -1
// with an empty value means no line has the name.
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
  // The header at index 0 has no "=", so the "[Section]" case shows that it names nothing.
  const NameValueList list = ListOf({"[Section]", c.line});
  EXPECT_EQ(list.IndexOfName(c.name), c.index) << c.what;
  // Values gives the text after the first "=" of the first match, unchanged, and "" when nothing
  // matches; only the index tells an empty value from a missing name.
  EXPECT_EQ(list.Values(c.name), c.value) << c.what;
}

// Neither side is trimmed: "SERVERPATH = x" has the name "SERVERPATH " with its blank and the
// value " x", so a lookup of "SERVERPATH" fails.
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

// The lowest index wins. After Delete(0), "file0ran=TRUE" moves to index 1, ahead of the appended
// "FILE0RAN=NEW" at 2, so the older line is still found.
TEST(NameValueListTest, TwoLinesWithTheSameNameFindTheFirst) {
  NameValueList list = ListOf({"FILE0RAN=FALSE", "OTHER=1", "file0ran=TRUE"});
  EXPECT_EQ(list.IndexOfName("FILE0RAN"), 0);
  EXPECT_EQ(list.Values("FILE0RAN"), "FALSE");
  list.Delete(0);
  list.Add("FILE0RAN=NEW");
  EXPECT_EQ(list.Values("FILE0RAN"), "TRUE");
}

// Lookups by name after edits, with the lookups' index already built before
// the edit, so that the edit has to keep it right.
struct EditCase {
  // Shown with the failing expectation.
  const char* what;
  std::vector<std::string> lines;
  // Applied after the index has been built, so every change it makes must keep the index right.
  std::function<void(NameValueList&)> edit;
  const char* name;
  // Expected position of the first matching line after the edit, or -1.
  int index;
  const char* value;
};

class LookupAfterEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(LookupAfterEditTest, FindsTheFirstLineOfTheNameAsItNowStands) {
  const EditCase& c = GetParam();
  NameValueList list = ListOf(c.lines);
  // The result is dropped; without this call the lookups after the edit would only test a freshly
  // built index.
  list.IndexOfName(c.name);  // builds the index
  c.edit(list);
  EXPECT_EQ(list.IndexOfName(c.name), c.index) << c.what;
  EXPECT_EQ(list.Values(c.name), c.value) << c.what;
}

// What the engine does to set a value: the first line of the name goes and
// the new line is appended.
void SetValue(NameValueList& list, const std::string& name, const std::string& value) {
  // The name is matched with case ignored, but the new line uses `name` as given. Only the first
  // match is deleted, so any later duplicate now sits before the appended line and wins lookups.
  const int index = list.IndexOfName(name);
  if (index >= 0) list.Delete(static_cast<std::size_t>(index));
  list.Add(name + "=" + value);
}

// For example {"A=old","X=0","A=second"} with SetValue "A" becomes {"X=0","A=second","A=new"}, so
// "A" is found at 1 with the value "second".
INSTANTIATE_TEST_SUITE_P(
    Edits, LookupAfterEditTest,
    ::testing::Values(
        EditCase{"a line deleted before the first match", {"X=0", "A=1", "A=2"},
                 [](NameValueList& l) { l.Delete(0); }, "A", 0, "1"},
        EditCase{"the first match deleted: the second wins", {"A=1", "X=0", "a=2"},
                 [](NameValueList& l) { l.Delete(0); }, "A", 1, "2"},
        EditCase{"the middle one of three deleted", {"A=1", "A=2", "A=3"},
                 [](NameValueList& l) { l.Delete(1); }, "A", 0, "1"},
        EditCase{"a line inserted before the first match", {"X=0", "A=1"},
                 [](NameValueList& l) { l.Insert(0, "Y=0"); }, "A", 2, "1"},
        EditCase{"a match inserted before the first match", {"X=0", "A=1"},
                 [](NameValueList& l) { l.Insert(1, "a=new"); }, "A", 1, "new"},
        EditCase{"a match inserted at the end stays second", {"A=1"},
                 [](NameValueList& l) { l.Insert(1, "A=2"); }, "A", 0, "1"},
        EditCase{"a match inserted between two, then the first deleted", {"A=1", "A=2"},
                 [](NameValueList& l) {
                   l.Insert(1, "A=mid");
                   l.Delete(0);
                 },
                 "A", 0, "mid"},
        EditCase{"a line renamed by setting it whole", {"X=0", "B=1"},
                 [](NameValueList& l) { l[0] = "a=set"; }, "A", 0, "set"},
        EditCase{"the match renamed away", {"A=1", "B=2"}, [](NameValueList& l) { l[0] = "B=1"; }, "A", -1, ""},
        EditCase{"the match loses its equals sign", {"A=1"}, [](NameValueList& l) { l[0] = "A"; }, "A", -1, ""},
        EditCase{"a value set in another case moves to the end", {"FILE0RAN=FALSE", "A=1"},
                 [](NameValueList& l) { SetValue(l, "file0ran", "TRUE"); }, "File0Ran", 1, "TRUE"},
        EditCase{"a value set under a doubled name leaves the older second line first",
                 {"A=old", "X=0", "A=second"}, [](NameValueList& l) { SetValue(l, "A", "new"); }, "A", 1,
                 "second"},
        EditCase{"values set until deleted lines outnumber the rest", {"A=0", "B=1", "C=2"},
                 [](NameValueList& l) {
                   // Traced: A=0,B=1,C=2 → i=1 gives C=2? no: A=0,C=2,B=1, and so on alternating,
                   // until i=9 leaves C=2,A=8,B=9 and i=10 leaves C=2,B=9,A=10. That is ten
                   // deletions against three live lines.
                   for (int i = 1; i <= 10; ++i) SetValue(l, i % 2 == 0 ? "A" : "B", std::to_string(i));
                 },
                 "B", 1, "9"},
        EditCase{"a line added after the list was cleared", {"A=1"},
                 [](NameValueList& l) {
                   // After Clear, the index has to take the first added line at 0, with no stale
                   // entries left.
                   l.Clear();
                   l.Add("a=2");
                 },
                 "A", 0, "2"},
        EditCase{"new text", {"A=1"}, [](NameValueList& l) { l.SetText("B=1\r\nA=2"); }, "A", 1, "2"},
        EditCase{"an empty name", {"A=1", "=x"}, [](NameValueList& l) { l.Delete(0); }, "", 0, "x"}));

// The first line whose text before the first "=" is `name`, by reading the
// lines one by one.
std::optional<std::size_t> ScanForName(const std::vector<std::string>& lines, const std::string& name) {
  // The reference the index must agree with: a line without "=" has no name, and an empty name
  // matches a line that starts with "=".
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t equals = lines[i].find('=');
    if (equals != std::string::npos && EqualsIgnoreCase(std::string_view(lines[i]).substr(0, equals), name)) return i;
  }
  return std::nullopt;
}

// Thousands of random edits of a short list over a few names in mixed case
// (deletes come twice as often as each other edit, so that the list stays
// short and gathers deleted lines), each followed by every lookup, against
// a plain vector of lines read one by one.
TEST(NameValueListTest, EditsAgreeWithScanningThePlainLines) {
  // Both cases of "a" and "b" make case-folded names collide, and "" covers the empty name.
  const std::vector<std::string> names = {"a", "A", "b", "B", "c", ""};
  // A fixed seed makes a failing step number repeat from run to run.
  std::mt19937 random(20240611);
  const auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
  const auto line = [&](int step) {
    const std::string name = names[pick(names.size())];
    // One line in eight is the bare name with no "=". One in four of the rest gets "=more", so its
    // value holds a later "=".
    return pick(8) == 0 ? name : name + "=" + std::to_string(step) + (pick(4) == 0 ? "=more" : "");
  };
  NameValueList list;
  std::vector<std::string> plain;
  for (int step = 0; step < 3000; ++step) {
    // A valid index for erase and assignment; for Insert it never equals the size, so appending
    // goes through Add in case 0.
    const std::size_t at = plain.empty() ? 0 : pick(plain.size());
    // An empty list can only grow. Otherwise each edit has a chance of 1 in 6, except delete,
    // which has cases 2 and 3.
    switch (plain.empty() ? 0 : pick(6)) {
      case 0:
        plain.push_back(line(step));
        list.Add(plain.back());
        break;
      case 1:
        plain.insert(plain.begin() + static_cast<std::ptrdiff_t>(at), line(step));
        // plain[at] is the freshly inserted line, so both sides receive the same text.
        list.Insert(at, plain[at]);
        break;
      case 2:
      case 3:
        plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(at));
        list.Delete(at);
        break;
      case 4:
        plain[at] = line(step);
        // Assignment through the writable operator[] can rename a line or remove its "=", and the
        // index has to follow.
        list[at] = plain[at];
        break;
      default: {
        const std::string& name = names[pick(names.size())];
        const std::optional<std::size_t> first = ScanForName(plain, name);
        // The same first-match delete and append that SetValue does on the list.
        if (first) plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(*first));
        plain.push_back(name + "=" + std::to_string(step));
        SetValue(list, name, std::to_string(step));
      }
    }
    // Content is compared first, so a later lookup mismatch points at the index, not at the lines.
    ASSERT_EQ(list.Lines(), plain) << "step " << step;
    for (const std::string& name : names) {
      const std::optional<std::size_t> first = ScanForName(plain, name);
      ASSERT_EQ(list.IndexOfName(name), first ? static_cast<int>(*first) : -1) << "step " << step << ", " << name;
      // The expected value is the text after the first "=" of the first matching line, or "" when
      // none matches.
      ASSERT_EQ(list.Values(name), first ? plain[*first].substr(plain[*first].find('=') + 1) : "")
          << "step " << step << ", " << name;
    }
    ASSERT_EQ(list.Count(), plain.size()) << "step " << step;
    // std::as_const selects the const operator[], so the read path is checked as well as the
    // assignable one.
    for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(std::as_const(list)[i], plain[i]) << "step " << step;
  }
}

// Whole lines are compared: "DEBUG=1" at 0 does not equal "DEBUG", so "debug" at 1 is first.
// "VISUALDEBUG" is -1 because containing the text is not enough.
TEST(NameValueListTest, IndexOfComparesWholeLinesIgnoringCase) {
  const NameValueList list = ListOf({"DEBUG=1", "debug", "DEBUG"});
  EXPECT_EQ(list.IndexOf("DEBUG"), 1);
  EXPECT_EQ(list.IndexOf("VISUALDEBUG"), -1);
}

// Traced: a,b,c → Delete(1) gives a,c → Insert(0,"z") gives z,a,c → [2]="C" gives z,a,C.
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

// "B=2" at 1 is the first line named "b" with case ignored, so it is removed and "b=5" is
// appended. "b=4" now comes first, so Values("B") gives "4".
TEST(NameValueListTest, SetValueAsLastLineReplacesTheFirstLineOfTheNameOnly) {
  NameValueList list = ListOf({"a=1", "B=2", "c=3", "b=4"});
  list.SetValueAsLastLine("b", "5");
  EXPECT_EQ(list.Lines(), (std::vector<std::string>{"a=1", "c=3", "b=4", "b=5"}));
  EXPECT_EQ(list.Values("B"), "4");
  list.SetValueAsLastLine("d", "");
  EXPECT_EQ(list.Lines().back(), "d=");
}

TEST(NameValueListTest, TextEndsEveryLineWithCrLf) {
  // Every line, including empty ones and the last, gets CR LF; an empty list gives "".
  EXPECT_EQ(ListOf({"a=1", "", "b"}).Text(), "a=1\r\n\r\nb\r\n");
}

// `bytes` is raw file content; `lines` is what the list holds after decoding.
struct SplitCase {
  const char* what;
  std::string_view bytes;
  std::vector<std::string> lines;
};

// Text without a mark is in the system's ANSI code page: UTF-8 on Linux,
// 1252 on the Windows test machines (Wine's default).
#ifdef _WIN32
constexpr char kAnsiFcEqualsFf[] = "\xC3\xBC=\xC3\xBF";
// Expected list text for the raw bytes "\xFC=\xFF" read as ANSI on this platform.
constexpr char kAnsiEAcute[] = "\xE9";
#else
// Here the bytes pass through undecoded.
constexpr char kAnsiFcEqualsFf[] = "\xFC=\xFF";
// Expected saved bytes for the list text "\xC3\xA9" when written as ANSI on this platform.
constexpr char kAnsiEAcute[] = "\xC3\xA9";
#endif

class SetTextTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SetTextTest, SplitsAtEveryKindOfLineBreak) {
  // The list starts non-empty, so each case also shows that SetText replaces rather than appends.
  NameValueList list = ListOf({"old"});
  list.SetText(GetParam().bytes);
  EXPECT_EQ(list.Lines(), GetParam().lines) << GetParam().what;
}

// CR LF is one break but LF CR is two, with an empty line between. A final break adds no empty
// line. UTF-16 inputs give explicit lengths because they contain NULs, and a lone trailing
// surrogate becomes a fixed three-byte sequence instead of raising.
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
                      SplitCase{"ANSI bytes", "\xFC=\xFF", {kAnsiFcEqualsFf}}));

// Each test starts with the directory /p, so files can be created in it.
class NameValueListFileTest : public ::testing::Test {
 protected:
  NameValueListFileTest() { files_.AddDirectory("/p"); }

  testing::FakeFiles files_;
};

// `bytes` is both the loaded content and the expected saved content; `encoding` is what the load
// must detect.
struct RoundTripCase {
  const char* what;
  std::string bytes;
  TextEncoding encoding;
};

class RoundTripTest : public NameValueListFileTest, public ::testing::WithParamInterface<RoundTripCase> {};

// The save reuses the encoding found by the load. An exact byte match also needs each input line
// to end in CR LF, since Text writes CR LF after every line.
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

// A list with no load behind it saves as ANSI with no mark.
TEST_F(NameValueListFileTest, ListNeverLoadedSavesAnsiWithoutMark) {
  NameValueList list;
  list.Add("K=\xC3\xA9");
  list.SaveToFile(files_, "/p/new.ini");
  EXPECT_EQ(files_.Content("/p/new.ini"), std::string("K=") + kAnsiEAcute + "\r\n");
}

// The line breaks read are not kept: CR-only lines come back with CR LF, including after the last
// line.
TEST_F(NameValueListFileTest, CrOnlyFileIsSavedWithCrLf) {
  files_.AddFile("/p/mac.ini", "A=1\rB=2");
  NameValueList list;
  list.LoadFromFile(files_, "/p/mac.ini");
  list.SaveToFile(files_, "/p/mac.ini");
  EXPECT_EQ(files_.Content("/p/mac.ini"), "A=1\r\nB=2\r\n");
}

// A failing read and a missing file both raise Exception, and the earlier lines survive each
// failed load.
TEST_F(NameValueListFileTest, UnreadableFileRaisesAndKeepsTheList) {
  files_.AddFile("/p/bad.ini", "A=1");
  files_.FailReadsOf("/p/bad.ini");
  NameValueList list = ListOf({"kept=1"});
  EXPECT_THROW(list.LoadFromFile(files_, "/p/bad.ini"), Exception);
  EXPECT_THROW(list.LoadFromFile(files_, "/p/missing.ini"), Exception);
  EXPECT_EQ(list.Lines(), std::vector<std::string>{"kept=1"});
}

// The save goes through an atomic write, so a failed write leaves the old content in place.
TEST_F(NameValueListFileTest, FailedSaveLeavesTheOldFile) {
  files_.AddFile("/p/local.ini", "OLD=1\r\n");
  files_.FailNextAtomicWrite();
  EXPECT_THROW(ListOf({"NEW=1"}).SaveToFile(files_, "/p/local.ini"), Exception);
  EXPECT_EQ(files_.Content("/p/local.ini"), "OLD=1\r\n");
}

}  // namespace
}  // namespace qel
