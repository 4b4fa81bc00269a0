#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qel::platform {

// Splits a command line into arguments: blanks (spaces and tabs) separate
// them, and double quotes group blanks into an argument without being part
// of it (`"a b"c` is the one argument `a bc`, `""` an empty argument). No
// other character is special: "\" stays as it is. An unclosed quote runs to
// the end of the line.
std::vector<std::string> SplitCommandLine(std::string_view command_line);

}  // namespace qel::platform
