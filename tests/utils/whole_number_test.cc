// The one reader of whole numbers, for every number in the system's texts.
#include "utils/whole_number.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/error.h"

namespace qel {
namespace {

// Leading spaces are allowed but not tabs or trailing text. An optional sign comes first, then
// decimal or hex marked by '$', "0x", "0X" or a bare 'x' or 'X'.
TEST(WholeNumberTest, ReadsTheSystemsIntegerSyntax) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  // Hex of up to eight digits wraps into 32 bits ("$80000000" gives INT32_MIN, "$FFFFFFFF" gives
  // -1). Decimal outside the int32 range fails, and so do nine hex digits.
  const Case cases[] = {
      {"0", 0},
      {"5000", 5000},
      {"-3", -3},
      {"+7", 7},
      {"  12", 12},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$10", 16},
      {"$1F", 31},
      {"$ff", 255},
      {"0x10", 16},
      {"0X1a", 26},
      {"x10", 16},
      {"X10", 16},
      {"-0x10", -16},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"-$1", -1},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"12 ", std::nullopt},
      {"1.5", std::nullopt},
      {"12abc", std::nullopt},
      {"abc", std::nullopt},
      {"+-1", std::nullopt},
      {"\t5", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999", std::nullopt},
      {"$100000000", std::nullopt},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"$G", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseWholeNumber(c.text), c.value) << "'" << c.text << "'";
}

TEST(WholeNumberTest, StrToIntRaisesTheConversionError) {
  // StrToInt accepts the same syntax and raises Exception quoting the text, including an empty
  // one.
  EXPECT_EQ(StrToInt("$10"), 16);
  EXPECT_THAT([] { StrToInt("abc"); }, ::testing::ThrowsMessage<Exception>("'abc' is not a valid integer value"));
  EXPECT_THAT([] { StrToInt(""); }, ::testing::ThrowsMessage<Exception>("'' is not a valid integer value"));
}

}  // namespace
}  // namespace qel
