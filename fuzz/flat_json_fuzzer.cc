// The package note's JSON reader on fuzzed text: it never raises, and the
// string members it finds, written out again as a JSON object, read back
// as the same members.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/formats/flat_json.h"

namespace {

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::map<std::string, std::string>> members = qel::platform::JsonObjectStrings(text);
  if (!members) return 0;

  std::string written = "{";
  for (const auto& [name, value] : *members) {
    if (written.size() > 1) written += ",";
    written += Quoted(name) + ":" + Quoted(value);
  }
  written += "}";
  if (qel::platform::JsonObjectStrings(written) != members) std::abort();
  return 0;
}
