#pragma once

#include <string>
#include <vector>

namespace qel::app {

// Whether the command line asks for the usage text ("--help", "-h", "/?")
// instead of a run.
bool AsksForUsage(const std::vector<std::string>& arguments);

// The usage text: the command-line parameters, the files beside the
// program, and the exit statuses.
std::string UsageText();

}  // namespace qel::app
