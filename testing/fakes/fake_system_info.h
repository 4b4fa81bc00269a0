#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/system_info.h"

namespace qel::testing {

// A system of a chosen platform and version with a policy store in memory.
// A key that was never added cannot be opened.
class FakeSystemInfo : public platform::SystemInfo {
 public:
  FakeSystemInfo() = default;

  void SetPlatformId(int id) { platform_id_ = id; }
  void SetMajorVersion(int major) { major_version_ = major; }
  // Makes `key` openable (with no values yet).
  void AddPolicyKey(const std::string& key);
  // Adds `key` if needed and sets its integer `value`.
  void SetPolicyInteger(const std::string& key, const std::string& value, std::int32_t number);

  int PlatformId() override { return platform_id_; }
  int MajorVersion() override { return major_version_; }
  // Raises qel::Exception "Invalid data type for '<value>'" when the key opens
  // but the value is missing.
  std::optional<std::int32_t> ReadPolicyInteger(const std::string& key,
                                                const std::string& value) override;

  int policy_reads() const { return policy_reads_; }

 private:
  int platform_id_ = platform::kPlatformWin32NT;
  int major_version_ = 6;
  std::map<std::string, std::map<std::string, std::int32_t>> policies_;
  int policy_reads_ = 0;
};

}  // namespace qel::testing
