#pragma once

#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/version_resources.h"

namespace qel::platform {

// Version information read from the files' own bytes: a PE image's version
// resource (VS_VERSIONINFO) or an ELF file's package metadata note (JSON
// field "version" as a.b.c.d; version strings from the same-named fields,
// such as "SpecialBuild"). Any other file, and any damaged one, has none.
// Files are opened through `files`, so paths resolve as they do there; only
// headers and version data are read, whatever the file's size.
// `files` must outlive this object.
class PosixVersionResources final : public VersionResources {
 public:
  explicit PosixVersionResources(Files& files) : files_(files) {}

  // nullopt also when the file cannot be opened or read. Never raises.
  std::optional<FixedFileVersion> ReadFixedVersion(const std::string& path) override;
  // Raises qel::Exception "No version information in <path>" when the file
  // is missing, unreadable or has none (for a PE image: no translation
  // table); "" when it has version information without `key`.
  std::string ReadVersionString(const std::string& path, const std::string& key) override;

 private:
  Files& files_;
};

}  // namespace qel::platform
