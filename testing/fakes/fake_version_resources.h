#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/version_resources.h"

namespace qel::testing {

// Version information held in memory, by path. A path that was never set has
// no version information.
class FakeVersionResources : public platform::VersionResources {
 public:
  FakeVersionResources() = default;

  // Gives `path` the file version major.minor.release.build.
  void SetVersion(const std::string& path, std::uint16_t major, std::uint16_t minor,
                  std::uint16_t release, std::uint16_t build);
  // Gives `path` a version string; the file then has version information
  // even without a fixed version.
  void SetString(const std::string& path, const std::string& key, const std::string& value);
  // Every read of `path` raises qel::Exception with `message`.
  void SetFailure(const std::string& path, const std::string& message);

  std::optional<platform::FixedFileVersion> ReadFixedVersion(const std::string& path) override;
  std::string ReadVersionString(const std::string& path, const std::string& key) override;

  int reads() const { return reads_; }

 private:
  struct Entry {
    std::optional<platform::FixedFileVersion> fixed;
    std::map<std::string, std::string> strings;
    std::optional<std::string> failure;
  };

  const Entry* Find(const std::string& path);

  std::map<std::string, Entry> entries_;
  int reads_ = 0;
};

}  // namespace qel::testing
