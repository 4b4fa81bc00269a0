/*
 * Chooses a reader from a file's first four bytes. "MZ" leads to the PE version resource and its
 * block parsers, and the ELF magic leads to the package metadata note, whose JSON object supplies
 * the fields. FixedVersionOf and VersionStringOf each detect the format themselves, so each call
 * reads the magic and the version data anew.
 */
#include "platform/formats/file_version_info.h"

#include <array>
#include <cstdint>
#include <map>
#include <string_view>

#include "platform/formats/elf_package_note.h"
#include "platform/formats/flat_json.h"
#include "platform/formats/pe_version_resource.h"
#include "platform/formats/version_info_block.h"

namespace qel::platform {
namespace {

enum class Format { kPe, kElf, kOther };

Format FormatOf(ByteSource& source) {
  // Files shorter than four bytes count as other, so Read never raises DamagedFile here.
  if (source.Size() < 4) return Format::kOther;
  const std::string magic = source.Read(0, 4);
  if (magic.starts_with("MZ")) return Format::kPe;
  if (magic ==
      "\x7f"
      "ELF")
    return Format::kElf;
  return Format::kOther;
}

std::optional<std::map<std::string, std::string>> ElfFields(ByteSource& source) {
  const std::optional<std::string> note = ReadElfPackageMetadata(source);
  if (!note) return std::nullopt;
  return JsonObjectStrings(*note);
}

// "a.b.c.d" with one to four decimal parts, each at most 65535.
std::optional<FixedFileVersion> ParseDottedVersion(std::string_view text) {
  std::array<std::uint32_t, 4> parts{};
  std::size_t part = 0;
  std::size_t digits = 0;
  for (char c : text) {
    if (c == '.') {
      // An empty part or a fifth part rejects the text: "1..2" fails at its second dot, and
      // "1.2.3.4.5" fails at its fourth.
      if (digits == 0 || ++part == parts.size()) return std::nullopt;
      digits = 0;
    } else if (c >= '0' && c <= '9') {
      parts[part] = parts[part] * 10 + static_cast<std::uint32_t>(c - '0');
      // Six digits reject the text even when their value is small, so "000001" gives nullopt.
      if (++digits > 5 || parts[part] > 0xFFFF) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  // Empty text and a trailing dot leave no digits in the last part, so they are rejected.
  if (digits == 0) return std::nullopt;
  // "1.2" fills parts {1, 2, 0, 0}, giving the words (1 << 16) | 2 = 0x00010002 and 0.
  return FixedFileVersion{(parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3]};
}

}  // namespace

std::optional<FixedFileVersion> FixedVersionOf(ByteSource& source) {
  switch (FormatOf(source)) {
    case Format::kPe: {
      const std::optional<std::string> block = ReadPeVersionResource(source);
      return block ? FixedVersionOfBlock(*block) : std::nullopt;
    }
    case Format::kElf: {
      const auto fields = ElfFields(source);
      if (!fields) return std::nullopt;
      const auto version = fields->find("version");
      return version == fields->end() ? std::nullopt : ParseDottedVersion(version->second);
    }
    case Format::kOther:
      break;
  }
  return std::nullopt;
}

std::optional<std::string> VersionStringOf(ByteSource& source, const std::string& key) {
  switch (FormatOf(source)) {
    case Format::kPe: {
      const std::optional<std::string> block = ReadPeVersionResource(source);
      return block ? VersionStringOfBlock(*block, key) : std::nullopt;
    }
    case Format::kElf: {
      const auto fields = ElfFields(source);
      if (!fields) return std::nullopt;
      const auto value = fields->find(key);
      // A note that lacks the key gives "" rather than nullopt, matching the PE case where the
      // information exists but the key does not.
      return value == fields->end() ? std::string() : value->second;
    }
    case Format::kOther:
      break;
  }
  return std::nullopt;
}

}  // namespace qel::platform
