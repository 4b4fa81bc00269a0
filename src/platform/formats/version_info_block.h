#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/version_resources.h"

namespace qel::platform {

// Readers of a version information block (VS_VERSIONINFO) as stored in a PE
// file's version resource: a tree of blocks, each with its length, the
// length and kind of its value, a UTF-16 key, and its children, aligned to 32
// bits from the start of the block. Neither reads outside `block` nor raises.

// The file version words of the fixed file information (the value of the
// root block "VS_VERSION_INFO", with its 0xFEEF04BD signature); nullopt when
// it is missing or damaged.
std::optional<FixedFileVersion> FixedVersionOfBlock(std::string_view block);

// The string `key` of the string table for the first language and code page
// of "\VarFileInfo\Translation", as UTF-8. nullopt when the block has no
// translation table or is damaged; "" when the table has no such string.
// Keys match ignoring ASCII case.
std::optional<std::string> VersionStringOfBlock(std::string_view block, std::string_view key);

}  // namespace qel::platform
