#pragma once

#include "platform/win32/win32_api.h"

#include <string>

#include "platform/error.h"

namespace qel::platform {

// The system's description of error `code` ("Access is denied."), without
// the line end it comes with.
std::string SystemErrorText(DWORD code);

// The error as a process start reports it: "<code>: <description>".
Exception SystemError(DWORD code);

// "<what> <path>: <description>", e.g. "Cannot open C:\x\y.ini: The system
// cannot find the file specified."
[[noreturn]] void ThrowSystemError(const std::string& what, const std::string& path, DWORD code);

}  // namespace qel::platform
