#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qel::platform {

// The members of a JSON object whose values are strings, by name, decoded to
// UTF-8. Members of other kinds are checked and left out; of two members with
// the same name the last wins. nullopt when `text` is not a JSON object.
// Nesting deeper than 64 levels counts as not JSON.
std::optional<std::map<std::string, std::string>> JsonObjectStrings(std::string_view text);

}  // namespace qel::platform
