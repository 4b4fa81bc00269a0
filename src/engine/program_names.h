#pragma once

#include <string>
#include <string_view>

namespace qel {

// The folder of a program's file, ending with "/" ("" when the path names
// no folder).
std::string ProgramFolderOf(std::string_view program_file);

// The program's file name without its folder, up to (not including) its
// first "."; a name without "." is taken whole, so a program without an
// extension still names its files ("updater" gives "updater_Local.ini").
std::string ProgNameOf(std::string_view program_file);

}  // namespace qel
