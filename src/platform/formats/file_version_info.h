#pragma once

#include <optional>
#include <string>

#include "platform/formats/byte_source.h"
#include "platform/version_resources.h"

namespace qel::platform {

// Version information of a file's bytes: a PE image's version resource, or
// an ELF file's package metadata note (the JSON fields "version", as
// "a.b.c.d", and the version strings by their own names). Anything else has
// none. These read only headers and the version data themselves; they raise
// only what `source` raises for a failed read.

// The file version words; nullopt when the file has none, or damaged ones.
// An ELF "version" of one to four decimal parts up to 65535 fills the parts
// from the left ("1.2" is 1.2.0.0); any other text gives nullopt.
std::optional<FixedFileVersion> FixedVersionOf(ByteSource& source);

// The version string `key`; nullopt when the file has no version
// information (for a PE image: no translation table), "" when it has but
// lacks the key.
std::optional<std::string> VersionStringOf(ByteSource& source, const std::string& key);

}  // namespace qel::platform
