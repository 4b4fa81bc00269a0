/*
 * Tests the text helpers: case folding and comparison that touch ASCII letters only, TrimControl,
 * exact and case-ignoring ReplaceAll, SplitLines over CR, LF and CR LF, and PadLeft.
 */
#include "utils/text_utils.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(TextUtilsTest, CaseFoldsAsciiLettersOnly) {
  // Multi-byte sequences pass through unchanged; only ASCII letters change case.
  EXPECT_EQ(ToLowerAscii("AbC-\xC3\x89"), "abc-\xC3\x89");
  EXPECT_EQ(ToUpperAscii("aBc-\xC3\xA9"), "ABC-\xC3\xA9");
  EXPECT_TRUE(EqualsIgnoreCase("SERVERPATH", "ServerPath"));
  // Non-ASCII bytes must match exactly.
  EXPECT_FALSE(EqualsIgnoreCase("\xC3\xA9", "\xC3\x89"));
  // No trimming: a trailing blank makes the texts differ.
  EXPECT_FALSE(EqualsIgnoreCase("DEBUG", "DEBUG "));
  EXPECT_TRUE(ContainsIgnoreCase("Synapse TCP/IP Socket error", "tcp/ip"));
  EXPECT_FALSE(ContainsIgnoreCase("abc", "abcd"));
  EXPECT_TRUE(StartsWithIgnoreCase("Configuration File", "configuration"));
  EXPECT_FALSE(StartsWithIgnoreCase("Conf", "Configuration"));
}

TEST(TextUtilsTest, TrimControlRemovesBlanksAndControlCharacters) {
  // Spaces and control bytes are stripped from both ends; the inner blank stays.
  EXPECT_EQ(TrimControl(" \t\r\n x y \x01\x1F"), "x y");
  // Bytes of 0x80 and above are not treated as control characters.
  EXPECT_EQ(TrimControl("\xC3\xA9 "), "\xC3\xA9");
  EXPECT_EQ(TrimControl("   "), "");
}

struct ReplaceCase {
  const char* text;
  const char* from;
  const char* to;
  const char* exact;
  const char* ignoring_case;
};

class ReplaceTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceTest, ReplacesEveryOccurrence) {
  const ReplaceCase& c = GetParam();
  // ReplaceAll matches case exactly; ReplaceAllIgnoreCase also replaces "%S" for "%s".
  EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.exact);
  EXPECT_EQ(ReplaceAllIgnoreCase(c.text, c.from, c.to), c.ignoring_case);
}

// "aaa" with "aa" gives "ba": matches are taken left to right without overlap, and replaced text
// is not scanned again. An empty `from` leaves the text unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceTest,
                         ::testing::Values(ReplaceCase{"%s and %S", "%s", "X", "X and %S", "X and X"},
                                           ReplaceCase{"aaa", "aa", "b", "ba", "ba"},
                                           ReplaceCase{"abc", "abc", "", "", ""},
                                           ReplaceCase{"a.b", "", "x", "a.b", "a.b"},
                                           ReplaceCase{"none", "z", "y", "none", "none"}));

TEST(TextUtilsTest, SplitLinesAtEveryKindOfBreak) {
  EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  // A final break adds no empty line, but "\r\n\r\n" holds two empty lines.
  EXPECT_EQ(SplitLines("a\r\n"), std::vector<std::string>{"a"});
  EXPECT_EQ(SplitLines("\r\n\r\n"), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(SplitLines("a\r"), std::vector<std::string>{"a"});
  EXPECT_TRUE(SplitLines("").empty());
}

TEST(TextUtilsTest, PadLeftFillsToWidth) {
  EXPECT_EQ(PadLeft("7", 3, '0'), "007");
  // A text longer than the width is returned whole, not cut.
  EXPECT_EQ(PadLeft("1234", 3, '0'), "1234");
}

}  // namespace
}  // namespace qel
