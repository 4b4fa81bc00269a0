/*
 * Answers policy reads from a two-level map and counts each read; a missing key reads as absent,
 * while a missing value under a present key throws.
 */
#include "testing/fakes/fake_system_info.h"

#include "platform/error.h"

namespace qel::testing {

// operator[] inserts an empty value map, which is all it takes to make the key openable.
void FakeSystemInfo::AddPolicyKey(const std::string& key) { policies_[key]; }

void FakeSystemInfo::SetPolicyInteger(const std::string& key, const std::string& value,
                                      std::int32_t number) {
  policies_[key][value] = number;
}

std::optional<std::int32_t> FakeSystemInfo::ReadPolicyInteger(const std::string& key,
                                                              const std::string& value) {
  ++policy_reads_;
  const auto found_key = policies_.find(key);
  if (found_key == policies_.end()) return std::nullopt;
  const auto found_value = found_key->second.find(value);
  if (found_value == found_key->second.end()) {
    throw Exception("Invalid data type for '" + value + "'");
  }
  return found_value->second;
}

}  // namespace qel::testing
