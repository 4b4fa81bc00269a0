#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/system_info.h"

namespace qel::platform {

// The system facts the logic asks for, on Windows.
class Win32SystemInfo final : public SystemInfo {
 public:
  Win32SystemInfo() = default;

  // kPlatformWin32NT: a 64-bit program runs on no other family.
  int PlatformId() override { return kPlatformWin32NT; }
  // From RtlGetVersion, which reports the version the system has; the
  // documented GetVersionExW reports no version above the ones the program's
  // manifest names. 0 when it cannot be asked.
  int MajorVersion() override;
  // `key` under HKEY_LOCAL_MACHINE, opened for reading. Raises
  // qel::Exception "Cannot read the registry value <value> of <key>: ..."
  // when the key opens but the value is missing or is not a 32-bit integer
  // (REG_DWORD).
  std::optional<std::int32_t> ReadPolicyInteger(const std::string& key, const std::string& value) override;
};

}  // namespace qel::platform
