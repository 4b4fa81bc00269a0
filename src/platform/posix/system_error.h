#pragma once

#include <string>
#include <system_error>

#include "platform/error.h"

namespace qel::platform {

// The system's error `code` as a process start reports it:
// "<code>: <description>".
inline Exception SystemError(int code) {
  return Exception(std::to_string(code) + ": " + std::system_category().message(code));
}

}  // namespace qel::platform
