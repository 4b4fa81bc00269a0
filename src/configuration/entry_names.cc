/*
 * Decides whether a name from the server may become an entry's file: Windows must take it as
 * written, it must not be one of the program's own working files, and it must not match a given
 * state file. IsPermittedEntryName joins the three checks.
 */
#include "configuration/entry_names.h"

#include <algorithm>
#include <array>

#include "configuration/program_files.h"
#include "platform/temporary_names.h"
#include "utils/text_utils.h"

namespace qel::configuration {
namespace {

// What Windows refuses in a name or reads as something else.
constexpr std::string_view kReservedCharacters = "/\\\"<>:|?*";

// Windows devices, found by a name's part before its first dot.
constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
constexpr std::array<std::string_view, 2> kNumberedDevices = {"COM", "LPT"};
constexpr std::array<std::string_view, 3> kSuperscriptDigits = {"\xc2\xb9", "\xc2\xb2", "\xc2\xb3"};

bool IsControl(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code < 32 || code == 127;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsDeviceName(std::string_view name) {
  // With no dot, npos makes substr keep the whole name.
  std::string_view base = name.substr(0, name.find('.'));
  // Windows also drops the blanks before a device's extension ("NUL .txt").
  while (base.ends_with(' ')) base.remove_suffix(1);
  // Uppercased so "nul", "Nul.txt" and "NUL" all match.
  const std::string upper = ToUpperAscii(base);
  if (std::find(kDevices.begin(), kDevices.end(), upper) != kDevices.end()) return true;
  for (const std::string_view prefix : kNumberedDevices) {
    // Only the prefix is tested here; what follows decides.
    if (!std::string_view(upper).starts_with(prefix)) continue;
    const std::string_view number = std::string_view(upper).substr(prefix.size());
    // Exactly one ASCII digit: "COM1" and "LPT0" are devices, "COM10" has two digits and is not.
    if (number.size() == 1 && IsDigit(number[0])) return true;
    // Each entry is compared as one whole byte sequence after the prefix.
    if (std::find(kSuperscriptDigits.begin(), kSuperscriptDigits.end(), number) != kSuperscriptDigits.end()) {
      return true;
    }
  }
  return false;
}

// A "~" followed by digits up to a dot or the end, as in "PROGRA~1".
bool HasShortNameTail(std::string_view name) {
  // Every tilde is tried: in "A~B~2" the first fails for lack of digits and the second succeeds at
  // the end.
  for (std::size_t tilde = name.find('~'); tilde != std::string_view::npos; tilde = name.find('~', tilde + 1)) {
    std::size_t end = tilde + 1;
    while (end < name.size() && IsDigit(name[end])) ++end;
    // For "PROGRA~1.TXT" the tilde is at 6, end stops at 8 on the dot, so it matches; a lone "~"
    // or "~1x" does not.
    if (end > tilde + 1 && (end == name.size() || name[end] == '.')) return true;
  }
  return false;
}

bool ContainsIgnoringCase(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view own) { return EqualsIgnoreCase(own, name); });
}

}  // namespace

bool IsSafeServerFileName(std::string_view name) {
  // "." and ".." name the folder itself or its parent.
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of(kReservedCharacters) != std::string_view::npos) return false;
  if (std::any_of(name.begin(), name.end(), IsControl)) return false;
  // Windows drops a trailing dot or blank, so "a." or "a " would reach another file.
  if (name.back() == '.' || name.back() == ' ') return false;
  return !IsDeviceName(name) && !HasShortNameTail(name);
}

bool IsProgramFileName(std::string_view name) {
  // Names the program itself creates: scratch files, atomic temporaries and loaded libraries.
  return IsScratchFileName(name) || platform::IsAtomicTemporaryName(name) || IsLoadedLibraryName(name);
}

bool IsPermittedEntryName(std::string_view name, const std::vector<std::string>& own_state_files) {
  // State files are matched ignoring case, as Windows matches names.
  return IsSafeServerFileName(name) && !IsProgramFileName(name) && !ContainsIgnoringCase(own_state_files, name);
}

}  // namespace qel::configuration
