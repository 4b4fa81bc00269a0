#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qel::platform {

// The Windows 95, 98 and ME family's platform identifier.
inline constexpr int kPlatformWin32Windows = 1;
// Every other system reports this one.
inline constexpr int kPlatformWin32NT = 2;

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  SystemInfo(const SystemInfo&) = delete;
  SystemInfo& operator=(const SystemInfo&) = delete;

  virtual int PlatformId() = 0;
  // Major version of the operating system in the numbering the elevation
  // check expects (6 and above: systems that may prompt for elevation).
  virtual int MajorVersion() = 0;

  // Reads the 32-bit integer `value` of the machine policy key `key`.
  // nullopt when the key cannot be opened; raises qel::Exception when the
  // key opens but the value is missing or not a 32-bit integer.
  virtual std::optional<std::int32_t> ReadPolicyInteger(const std::string& key,
                                                        const std::string& value) = 0;

 protected:
  SystemInfo() = default;
};

}  // namespace qel::platform
