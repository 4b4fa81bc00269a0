#pragma once

// The system's headers, for the units of this folder. They define the
// wide-character functions' generic names as macros; the one that is also
// the name of an interface method would rename that method in every unit
// that sees both, so it goes. Call SetCurrentDirectoryW by its own name.
#include <windows.h>

#undef SetCurrentDirectory
