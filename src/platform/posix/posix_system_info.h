#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/system_info.h"

namespace qel::platform {

// The system facts the logic asks for, on a POSIX system.
class PosixSystemInfo final : public SystemInfo {
 public:
  PosixSystemInfo() = default;

  // kPlatformWin32NT: this is not a system of the old consumer family.
  int PlatformId() override { return kPlatformWin32NT; }
  // Always 6. The number only places the system among those that may prompt
  // for elevation, so that the elevation check goes on to the policy; it
  // says nothing about the kernel's or the distribution's version.
  int MajorVersion() override { return 6; }
  // There is no machine policy store, so no key ever opens: nullopt. Never
  // raises.
  std::optional<std::int32_t> ReadPolicyInteger(const std::string& key,
                                                const std::string& value) override;
};

}  // namespace qel::platform
