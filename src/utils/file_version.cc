#include "utils/file_version.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>

#include "platform/error.h"
#include "utils/whole_number.h"

namespace qel {
namespace {

constexpr std::size_t kLastPart = 3;

void ParseParts(TFileVerRec& rec) {
  rec.Version.fill(0);
  std::size_t counter = 0;
  std::string piece;
  for (char c : rec.VersionStr) {
    if (c != '.') {
      piece += c;
      continue;
    }
    ++counter;
    // Clamping the index sends the fourth and every later dot into the last part, so the array is
    // never overrun: with counter 6, min(6, 4) - 1 is 3.
    rec.Version[std::min(counter, rec.Version.size()) - 1] = VersionPartToInt(piece);
    piece.clear();
  }
  // A trailing dot leaves the piece empty and the last part untouched, so "1.2." reads as 1.2.0.0.
  if (!piece.empty()) rec.Version[kLastPart] = VersionPartToInt(piece);
}

void SetZeroVersion(std::uint16_t& major, std::uint16_t& minor, std::uint16_t& release,
                    std::uint16_t& build, std::string& version_text) {
  major = minor = release = build = 0;
  version_text = "0.0.0.0";
}

std::string FormatVersion(std::uint16_t major, std::uint16_t minor, std::uint16_t release,
                          std::uint16_t build) {
  char text[32];
  // The widest result, 65535.65535.65535.65535, is 23 characters, which fits the buffer with its
  // terminator.
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", major, minor, release, build);
  return text;
}

}  // namespace

std::uint16_t VersionPartToInt(std::string_view text) {
  const std::optional<std::int32_t> value = ParseWholeNumber(text);
  // Casting through uint32 before masking keeps the arithmetic well defined for negative values.
  return value ? static_cast<std::uint16_t>(static_cast<std::uint32_t>(*value) & 0xFFFFu) : 0;
}

void ParseVersionStr(TFileVerRec& rec) {
  const std::string prefix = "Version number conversion error: ";
  try {
    ParseParts(rec);
  } catch (Exception& e) {
    e.SetMessage(prefix + e.Message());
    throw;
  } catch (const std::exception& e) {
    throw Exception(prefix + e.what());
  }
}

bool IsVersionNewer(const TFileVerRec& a, const TFileVerRec& b) {
  TFileVerRec left = a;
  TFileVerRec right = b;
  if (!left.VersionStr.empty()) ParseVersionStr(left);
  if (!right.VersionStr.empty()) ParseVersionStr(right);
  return left.Version > right.Version;
}

void ReadFileVersion(platform::VersionResources& versions, const std::string& file_name,
                     std::uint16_t& major, std::uint16_t& minor, std::uint16_t& release,
                     std::uint16_t& build, std::string& version_text) {
  version_text.clear();
  std::optional<platform::FixedFileVersion> fixed;
  try {
    fixed = versions.ReadFixedVersion(file_name);
  } catch (...) {
    // Every failure reads as 0.0.0.0; callers never see a platform error here.
    fixed.reset();
  }
  if (!fixed) {
    SetZeroVersion(major, minor, release, build, version_text);
    return;
  }
  // Each half packs two parts with the high 16 bits first: a file_version_ms of 0x00020005 gives
  // major 2 and minor 5.
  major = static_cast<std::uint16_t>(fixed->file_version_ms >> 16);
  minor = static_cast<std::uint16_t>(fixed->file_version_ms & 0xFFFFu);
  release = static_cast<std::uint16_t>(fixed->file_version_ls >> 16);
  build = static_cast<std::uint16_t>(fixed->file_version_ls & 0xFFFFu);
  version_text = FormatVersion(major, minor, release, build);
}

bool FileVersionAtLeast(platform::VersionResources& versions, const std::string& file_name,
                        const std::string& version_text) {
  TFileVerRec file;
  std::string file_text;
  ReadFileVersion(versions, file_name, file.Version[0], file.Version[1], file.Version[2],
                  file.Version[3], file_text);
  TFileVerRec wanted;
  wanted.VersionStr = version_text;
  ParseVersionStr(wanted);
  // The file record has an empty VersionStr, so it is compared by the parts just read. A result of
  // not newer than the file means the file is equal or later.
  return !IsVersionNewer(wanted, file);
}

std::string FileVersionText(platform::VersionResources& versions, const std::string& file_name) {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint16_t release = 0;
  std::uint16_t build = 0;
  std::string text;
  ReadFileVersion(versions, file_name, major, minor, release, build, text);
  return text;
}

}  // namespace qel
