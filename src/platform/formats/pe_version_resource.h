#pragma once

#include <optional>
#include <string>

#include "platform/formats/byte_source.h"

namespace qel::platform {

// The version resource (the bytes of its VS_VERSIONINFO block) of a PE
// image, found through the DOS header, the PE headers, the section table and
// the resource directory (type RT_VERSION, its first name and first language).
// Reads only those headers and the resource itself, so the cost does not grow
// with the file's size. nullopt when `source` is not a PE image, has no
// version resource, or any offset or size in the way is out of bounds.
// Raises only what `source` raises for a failed read.
std::optional<std::string> ReadPeVersionResource(ByteSource& source);

}  // namespace qel::platform
