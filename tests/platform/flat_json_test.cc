/*
 * Checks that JsonObjectStrings yields the string-valued members of a top-level JSON object.
 * Members of other types are skipped, escapes are decoded to UTF-8, and the last of duplicate keys
 * wins. Malformed text, a non-object and nesting too deep all give nullopt.
 */
#include "platform/formats/flat_json.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace qel::platform {
namespace {

using Fields = std::map<std::string, std::string>;

TEST(JsonObjectStringsTest, KeepsTheStringMembersOfAnObject) {
  struct Case {
    const char* json;
    Fields fields;
  };
  const Case cases[] = {
      {R"({"type":"deb","version":"1.2.3.4"})", {{"type", "deb"}, {"version", "1.2.3.4"}}},
      {" {\n\t\"a\" : \"x\" ,\r\n \"b\":\"y\" } ", {{"a", "x"}, {"b", "y"}}},
      {R"({})", {}},
      {R"({"n":12.5e-3,"t":true,"f":false,"z":null,"o":{"in":"no"},"l":["s",1,{}],"s":"yes"})",
       {{"s", "yes"}}},
      {R"({"esc":"q\" b\\ s\/ \b\f\n\r\t"})", {{"esc", "q\" b\\ s/ \b\f\n\r\t"}}},
      {R"({"u":"\u00ae\u20ac\ud83d\udce6"})", {{"u", "\xC2\xAE\xE2\x82\xAC\xF0\x9F\x93\xA6"}}},
      {R"({"lone":"\ud83d!","low":"\udce6"})",
       {{"lone", "\xEF\xBF\xBD!"}, {"low", "\xEF\xBF\xBD"}}},
      {R"({"a":"1","a":"2"})", {{"a", "2"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JsonObjectStrings(c.json), std::optional<Fields>(c.fields)) << c.json;
  }
}

TEST(JsonObjectStringsTest, RejectsWhatIsNotAJsonObject) {
  const char* const cases[] = {
      "",
      "[]",
      "\"text\"",
      R"({"a":"b")",
      R"({"a":"b",})",
      R"({"a" "b"})",
      R"({a:"b"})",
      R"({"a":"b"} x)",
      R"({"a":01})",
      R"({"a":-})",
      R"({"a":1.})",
      R"({"a":tru})",
      R"({"a":"\x"})",
      R"({"a":"\u12"})",
      "{\"a\":\"line\nbreak\"}",
      R"({"a":[1,]})",
  };
  for (const char* json : cases) {
    EXPECT_EQ(JsonObjectStrings(json), std::nullopt) << json;
  }
}

TEST(JsonObjectStringsTest, DeepNestingIsRefusedRatherThanExhaustingTheStack) {
  // 100000 brackets test the depth limit; the 10-level case shows ordinary nesting still parses,
  // and its array member is dropped, leaving an empty map.
  const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_EQ(JsonObjectStrings(deep), std::nullopt);
  const std::string shallow = "{\"a\":" + std::string(10, '[') + std::string(10, ']') + "}";
  EXPECT_EQ(JsonObjectStrings(shallow), std::optional<Fields>(Fields{}));
}

}  // namespace
}  // namespace qel::platform
