#pragma once

#include <cstring>
#include <string>
#include <system_error>

#include "platform/error.h"

namespace qel::platform {

// The system's error `code` as a process start reports it:
// "<code>: <description>".
inline Exception SystemError(int code) {
  return Exception(std::to_string(code) + ": " + std::system_category().message(code));
}

// Raises "<what> <path>: <the system's text for error>", as a file
// operation reports its failure ("Cannot read /x/y: Permission denied").
[[noreturn]] inline void ThrowSystemError(const std::string& what, const std::string& path, int error) {
  throw Exception(what + " " + path + ": " + std::strerror(error));
}

}  // namespace qel::platform
