#pragma once

#include <string>
#include <vector>

namespace qel::app {

// Where the program looks for the module of its windows, in order: beside
// `program_file` (a build, or a copy that carries its module), then in the
// folder that the package installs it in (a copy of the packaged program in
// an installation's folder).
std::vector<std::string> ViewModuleCandidates(const std::string& program_file);

}  // namespace qel::app
