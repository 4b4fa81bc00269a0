#pragma once

#include <optional>
#include <string>

#include "platform/formats/byte_source.h"

namespace qel::platform {

// The text of an ELF file's package metadata note (owner "FDO", type
// 0xcafe1a7e, as written by `ld --package-metadata`), found through the
// section headers' note sections, without its terminating zero. Reads only
// the ELF header, the section headers and the note sections (each at most
// 64 KiB). nullopt when `source` is not an ELF file, has no such note, or an
// offset or size in the way is out of bounds. Raises only what `source`
// raises for a failed read.
std::optional<std::string> ReadElfPackageMetadata(ByteSource& source);

}  // namespace qel::platform
