#pragma once

#include <string_view>

namespace qel {

// True when a file name taken from the server INI names a file inside the
// program folder: not empty, no "/" or "\", not "." or "..", no drive
// prefix ("C:"), no control character. The server INI comes from the
// network, so a name that could reach outside the folder is refused before
// anything is downloaded, written or run under it. A double quote is
// refused too: it would end the quoting of the program's path on a command
// line (no system allows it in file names anyway).
bool IsSafeServerFileName(std::string_view name);

}  // namespace qel
