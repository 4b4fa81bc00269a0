#pragma once

#include <optional>
#include <string>

#include "platform/version_resources.h"

namespace qel::platform {

// Version information through the system's version functions
// (GetFileVersionInfoSizeW, GetFileVersionInfoW, VerQueryValueW). Paths may
// use "/" as well as "\".
class Win32VersionResources final : public VersionResources {
 public:
  Win32VersionResources() = default;

  // nullopt also when the fixed information's signature is not 0xFEEF04BD.
  std::optional<FixedFileVersion> ReadFixedVersion(const std::string& path) override;
  // From "\StringFileInfo\<language><code page>\<key>" of the first entry
  // of "\VarFileInfo\Translation". Raises qel::Exception "No version
  // information in <path>" when the file is missing, unreadable or has no
  // version information or no translation table.
  std::string ReadVersionString(const std::string& path, const std::string& key) override;
};

}  // namespace qel::platform
