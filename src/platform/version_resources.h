#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qel::platform {

// The two 32-bit file-version words of a file's fixed version information.
struct FixedFileVersion {
  std::uint32_t file_version_ms = 0;
  std::uint32_t file_version_ls = 0;
};

class VersionResources {
 public:
  virtual ~VersionResources() = default;
  VersionResources(const VersionResources&) = delete;
  VersionResources& operator=(const VersionResources&) = delete;

  // The file's fixed version information; nullopt when the file is missing,
  // has none, or is damaged. Never raises.
  virtual std::optional<FixedFileVersion> ReadFixedVersion(const std::string& path) = 0;

  // The string `key` (such as "SpecialBuild") of the file's version strings,
  // from the first language and code page of its translation table.
  // Raises qel::Exception when the file has no version information;
  // returns "" when it has but lacks the key.
  virtual std::string ReadVersionString(const std::string& path, const std::string& key) = 0;

 protected:
  VersionResources() = default;
};

}  // namespace qel::platform
