/*
 * Names and recognises the scratch files a run leaves in the program folder, and deletes the ones
 * it finds there; they are recognised by name alone, ignoring case.
 */
#include "engine/scratch_files.h"

#include <algorithm>

#include "platform/files.h"
#include "utils/text_utils.h"

namespace qel {
namespace {

constexpr std::string_view kServerIniPrefix = "temp";
constexpr std::string_view kServerIniSuffix = ".ini";
constexpr std::size_t kMostDigits = 5;

// Names are compared ignoring case, as the program resolves them.
bool IsServerIniScratchName(std::string_view mixed_case) {
  const std::string lower = ToLowerAscii(mixed_case);
  const std::string_view name = lower;
  // "Temp123.INI" is accepted as "temp123.ini" with the digits "123"; "temp.ini" (no digits),
  // "temp123456.ini" (six digits) and "temp12a.ini" are not.
  if (!name.starts_with(kServerIniPrefix) || !name.ends_with(kServerIniSuffix)) return false;
  const std::string_view digits =
      name.substr(kServerIniPrefix.size(), name.size() - kServerIniPrefix.size() - kServerIniSuffix.size());
  return !digits.empty() && digits.size() <= kMostDigits &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string ServerIniScratchName(int number) {
  // For example 42 gives "temp42.ini", which IsScratchFileName accepts.
  return std::string(kServerIniPrefix) + std::to_string(number) + std::string(kServerIniSuffix);
}

bool IsScratchFileName(std::string_view name) {
  return EqualsIgnoreCase(name, kDownloadScratchName) || IsServerIniScratchName(name);
}

void RemoveAbandonedScratchFiles(platform::Files& files, const std::string& folder) {
  for (const std::string& name : files.FileNamesIn(folder)) {
    if (IsScratchFileName(name)) files.Delete(folder + name);
  }
}

}  // namespace qel
