/*
 * Checks each file name taken from the server INI against the refused forms before it is used:
 * empty, "." or "..", separators and quotes, a drive prefix, and control characters.
 */
#include "engine/server_ini_names.h"

#include <algorithm>

namespace qel {
namespace {

bool IsControl(char c) {
  const auto code = static_cast<unsigned char>(c);
  // Bytes 0 to 31 and 127 are refused; bytes from 128 up, as in UTF-8 names, pass.
  return code < 32 || code == 127;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasDrivePrefix(std::string_view name) {
  // Any letter followed by ":" counts, so "C:name" is refused as well as "C:".
  return name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':';
}

}  // namespace

bool IsSafeServerFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of("/\\\"") != std::string_view::npos) return false;
  if (HasDrivePrefix(name)) return false;
  return std::none_of(name.begin(), name.end(), IsControl);
}

}  // namespace qel
