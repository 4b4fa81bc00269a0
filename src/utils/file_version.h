#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/version_resources.h"

namespace qel {

// A four-part version: Version[0..3] hold major, minor, release and build.
// A record whose VersionStr is not empty is compared by that text (parsed
// again, whatever the parts hold); with an empty VersionStr it is compared
// by its parts as they stand.
struct TFileVerRec {
  std::array<std::uint16_t, 4> Version{};
  std::string VersionStr;
};

// Reads one part of a dotted version: leading spaces, an optional sign, then
// decimal digits or hexadecimal digits after "$", "x", "X", "0x" or "0X", and
// nothing after them. The result is the low 16 bits of the signed 32-bit
// value (-1 gives 65535, 70000 gives 4464). Text that does not read so, or a
// value outside 32 bits, gives 0. Never raises.
std::uint16_t VersionPartToInt(std::string_view text);

// Fills rec.Version from rec.VersionStr. Each "." stores the text before it
// into the next part; the text after the last "." always lands in the last
// part ("5.1" reads as 5.0.0.1, "7" as 0.0.0.7, "1.2.3.4.5" as 1.2.3.5).
// Pieces beyond the fourth point also go to the last part, so the parts never
// leave the record. Bad text never fails; an unexpected failure (memory) is
// raised as qel::Exception with "Version number conversion error: " in front
// of its message.
void ParseVersionStr(TFileVerRec& rec);

// True when `a` is strictly later than `b`, part by part, most significant
// first. The caller's records are not changed.
bool IsVersionNewer(const TFileVerRec& a, const TFileVerRec& b);

// The file version of `file_name`'s version information, and its text
// "%d.%d.%d.%d". A missing file, a file without version information, or any
// error raised on the way gives 0.0.0.0 and the text "0.0.0.0". Never raises.
void ReadFileVersion(platform::VersionResources& versions, const std::string& file_name,
                     std::uint16_t& major, std::uint16_t& minor, std::uint16_t& release,
                     std::uint16_t& build, std::string& version_text);

// True when the file's version is equal to or later than `version_text`.
// An unreadable file counts as 0.0.0.0. Never raises, except the conversion
// error of ParseVersionStr.
bool FileVersionAtLeast(platform::VersionResources& versions, const std::string& file_name,
                        const std::string& version_text);

// The version text that ReadFileVersion gives for `file_name` ("0.0.0.0" when
// it cannot be read). Never raises.
std::string FileVersionText(platform::VersionResources& versions, const std::string& file_name);

}  // namespace qel
