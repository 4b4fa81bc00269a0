/*
 * Answers version reads from entries a test set by path; every read goes through Find, which
 * counts it and raises an entry's stored failure before any data comes back.
 */
#include "testing/fakes/fake_version_resources.h"

#include "platform/error.h"

namespace qel::testing {

void FakeVersionResources::SetVersion(const std::string& path, std::uint16_t major,
                                      std::uint16_t minor, std::uint16_t release,
                                      std::uint16_t build) {
  entries_[path].fixed = platform::FixedFileVersion{(std::uint32_t{major} << 16) | minor,
                                                    (std::uint32_t{release} << 16) | build};
}

void FakeVersionResources::SetString(const std::string& path, const std::string& key,
                                     const std::string& value) {
  entries_[path].strings[key] = value;
}

void FakeVersionResources::SetFailure(const std::string& path, const std::string& message) {
  entries_[path].failure = message;
}

const FakeVersionResources::Entry* FakeVersionResources::Find(const std::string& path) {
  // Counted before the lookup, so reads of unknown or failing paths count too.
  ++reads_;
  const auto found = entries_.find(path);
  if (found == entries_.end()) return nullptr;
  if (found->second.failure) throw Exception(*found->second.failure);
  return &found->second;
}

std::optional<platform::FixedFileVersion> FakeVersionResources::ReadFixedVersion(
    const std::string& path) {
  const Entry* entry = Find(path);
  // A path given only strings has no fixed version and yields nullopt here.
  return entry ? entry->fixed : std::nullopt;
}

std::string FakeVersionResources::ReadVersionString(const std::string& path,
                                                    const std::string& key) {
  const Entry* entry = Find(path);
  if (!entry) throw Exception(path + " has no version information.");
  const auto value = entry->strings.find(key);
  // An unknown key under a known path reads as an empty string, unlike an unknown path, which
  // throws.
  return value == entry->strings.end() ? std::string() : value->second;
}

}  // namespace qel::testing
