/*
 * Tests the Win32 text conversions: UTF-8 to and from UTF-16 wide text, UTF-8 to and from the
 * system ANSI code page, and the turning of system error codes into one-line messages. Each
 * conversion case is checked in both directions, so a mismatch in either direction fails the same
 * case.
 */
#include "platform/win32/wide_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include "platform/win32/win32_api.h"

#include "platform/ansi_code_page.h"
#include "platform/win32/win32_error.h"

namespace qel::platform {
namespace {

using ::testing::StartsWith;

TEST(WideTextTest, RoundTripsEveryPlaneAndEmbeddedZeros) {
  struct Case {
    std::string utf8;
    std::wstring wide;
  };
  // The last case is built with explicit lengths because a plain literal would stop at its zero.
  // The conversions must therefore follow the string's size and not stop at the first zero.
  const Case cases[] = {
      {"", L""},
      {"plain", L"plain"},
      {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
      {"\xE2\x82\xAC", L"\u20AC"},
      {"\xF0\x9F\x98\x80", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},  // outside the BMP: a surrogate pair
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideFromUtf8(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(Utf8FromWide(c.wide), c.utf8) << c.utf8;
  }
}

TEST(WideTextTest, MalformedTextBecomesTheReplacementCharacter) {
  EXPECT_EQ(WideFromUtf8("a\xFF"
                         "b"),
            L"a\uFFFDb");
  // A lone first half of a surrogate pair, with no second half after it, is malformed wide text.
  // It comes out as the UTF-8 form of the replacement character, just as a bad UTF-8 byte comes
  // out as that character in wide text.
  EXPECT_EQ(Utf8FromWide(std::wstring{L'x', wchar_t(0xD800)}), "x\xEF\xBF\xBD");
}

TEST(AnsiCodePageTest, ConvertsThroughTheSystemCodePage) {
  // The expected bytes hold only for code page 1252, so other systems skip these cases rather than
  // fail them.
  if (::GetACP() != 1252) GTEST_SKIP() << "the cases are those of code page 1252; this system has " << ::GetACP();
  CPINFO info{};
  ASSERT_TRUE(::GetCPInfo(CP_ACP, &info));
  // The page's default character is read from the system, so the lossy case below compares against
  // whatever this system substitutes.
  const std::string default_character(1, static_cast<char>(info.DefaultChar[0]));
  struct Case {
    std::string utf8;
    std::string ansi;
  };
  const Case cases[] = {
      {"", ""},
      {"caf\xC3\xA9", "caf\xE9"},
      {"\xE2\x82\xAC 5", "\x80 5"},
      {"\xC3\xBF", "\xFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiFromUtf8(c.utf8), c.ansi) << c.utf8;
    EXPECT_EQ(Utf8FromAnsi(c.ansi), c.utf8) << c.utf8;
  }
  EXPECT_EQ(AnsiFromUtf8("\xE4\xB8\xAD"), default_character) << "a character the page lacks";
}

TEST(Win32ErrorTest, GivesTheSystemsTextWithoutItsLineEnd) {
  const std::string text = SystemErrorText(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  // SystemError's message is the decimal code, a colon and a space, then the same text; code 2
  // gives "2: " followed by the text.
  EXPECT_EQ(SystemError(ERROR_FILE_NOT_FOUND).Message(), "2: " + text);
  EXPECT_NE(SystemErrorText(ERROR_ACCESS_DENIED), text);
  // A code with no system message still gives text, starting with "Unknown error ".
  EXPECT_THAT(SystemErrorText(0x2FFFFFFF), StartsWith("Unknown error "));
}

}  // namespace
}  // namespace qel::platform
