/*
 * Reports no machine policy values on POSIX: every key and value name gives nullopt.
 */
#include "platform/posix/posix_system_info.h"

namespace qel::platform {

std::optional<std::int32_t> PosixSystemInfo::ReadPolicyInteger(const std::string&,
                                                               const std::string&) {
  return std::nullopt;
}

}  // namespace qel::platform
