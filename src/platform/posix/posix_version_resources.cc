/*
 * Reads version data by opening the file through the injected Files and passing its bytes to the
 * format parsers. A failure to open or parse becomes nullopt in one method and an exception in the
 * other.
 */
#include "platform/posix/posix_version_resources.h"

#include <memory>

#include "platform/error.h"
#include "platform/formats/byte_source.h"
#include "platform/formats/file_version_info.h"

namespace qel::platform {

std::optional<FixedFileVersion> PosixVersionResources::ReadFixedVersion(const std::string& path) {
  try {
    const std::unique_ptr<InputFile> file = files_.Open(path);
    InputFileByteSource source(*file);
    return FixedVersionOf(source);
  } catch (const Exception&) {
    return std::nullopt;
  }
}

std::string PosixVersionResources::ReadVersionString(const std::string& path,
                                                     const std::string& key) {
  std::optional<std::string> value;
  try {
    const std::unique_ptr<InputFile> file = files_.Open(path);
    InputFileByteSource source(*file);
    value = VersionStringOf(source, key);
  } catch (const Exception&) {
    value.reset();
  }
  // A failed open and a parse that finds nothing raise the same exception, so the caller cannot
  // tell a missing file from one without version data.
  if (!value) throw Exception("No version information in " + path);
  return *value;
}

}  // namespace qel::platform
