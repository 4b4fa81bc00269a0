/*
 * Tests UrlEncode and FormDecode: how each character class is encoded, how '+', escapes in either
 * hex case and "%%" are decoded, which broken escapes raise, and that decoding undoes encoding for
 * random bytes.
 */
#include "utils/url_encoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/error.h"

namespace qel {
namespace {

using ::testing::ThrowsMessage;

struct Case {
  std::string input;
  std::string expected;
};

TEST(UrlEncodeTest, EncodesEachCharacterClass) {
  // A space becomes '+'. Letters, digits and !$'()*-.@_ stay as they are. Every other byte,
  // including '~', control bytes, NUL and bytes of 0x80 and above, becomes '%' with two upper-case
  // hex digits.
  const Case cases[] = {
      {"VT EXPRESS", "VT+EXPRESS"},
      {"1/2", "1%2F2"},
      {"\xC3\xAB", "%C3%AB"},
      {"&=+/~", "%26%3D%2B%2F%7E"},
      {"AZaz09!$'()*-.@_", "AZaz09!$'()*-.@_"},
      {"a\r\nb\tc", "a%0D%0Ab%09c"},
      {"100% \"x\" #1 <>?", "100%25+%22x%22+%231+%3C%3E%3F"},
      {std::string("\0\x7F", 2), "%00%7F"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.input), c.expected) << "input: " << c.input;
}

TEST(FormDecodeTest, DecodesPlusEscapesAndDoublePercent) {
  // Hex digits may be lower case, and "%%" decodes to a single '%'.
  const Case cases[] = {
      {"a+b", "a b"},
      {"%2B%2b", "++"},
      {"%%", "%"},
      {"a%C3%ABb", "a\xC3\xAB" "b"},
      {"L3RH%2Fyv%3D%3D", "L3RH/yv=="},
      {"plain/=text", "plain/=text"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FormDecode(c.input), c.expected) << "input: " << c.input;
}

TEST(FormDecodeTest, RejectsBrokenEscapes) {
  // A '%' at the end, one hex digit, non-hex digits and "%+1" all raise the same message.
  for (const std::string line : {"%", "abc%", "%4", "%zz", "%4G", "x%+1"}) {
    EXPECT_THAT([&] { FormDecode(line); }, ThrowsMessage<Exception>("Invalid escape sequence in form-encoded text."))
        << line;
  }
}

TEST(FormDecodeTest, UndoesUrlEncodeForAnyBytes) {
  // 200 random strings of 0 to 64 bytes; UrlEncode escapes '%' and '+', so FormDecode must give
  // back every byte.
  std::mt19937 random(20260514);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 64);
  for (int round = 0; round < 200; ++round) {
    std::string text(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : text) c = static_cast<char>(byte(random));
    EXPECT_EQ(FormDecode(UrlEncode(text)), text);
  }
}

}  // namespace
}  // namespace qel
