// The version readers on fuzzed file bytes: a PE image's version resource,
// an ELF file's package note, and the bytes taken as a VS_VERSIONINFO block
// themselves. Bytes held in memory never fail to read, so none of the
// readers may raise, whatever the headers claim.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/formats/byte_source.h"
#include "platform/formats/elf_package_note.h"
#include "platform/formats/file_version_info.h"
#include "platform/formats/pe_version_resource.h"
#include "platform/formats/version_info_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  qel::platform::StringByteSource source(bytes);
  qel::platform::FixedVersionOf(source);
  qel::platform::VersionStringOf(source, "SpecialBuild");
  qel::platform::ReadPeVersionResource(source);
  qel::platform::ReadElfPackageMetadata(source);

  qel::platform::FixedVersionOfBlock(bytes);
  qel::platform::VersionStringOfBlock(bytes, "FileDescription");
  return 0;
}
