#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qel {

// Splits a list at commas and at blanks and control characters, the
// system's way: a double-quoted entry may hold a comma ("" inside it is one
// quote), a comma between two others leaves an empty entry, and blanks
// around entries are dropped.
std::vector<std::string> SplitDelimitedList(std::string_view text);

}  // namespace qel
