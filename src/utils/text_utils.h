#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qel {

// Text helpers shared by every layer. "Ignoring case" folds ASCII letters
// only, as the system's comparisons do.

std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool ContainsIgnoreCase(std::string_view text, std::string_view part);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

// Removes every character with a code up to 32 (blanks and control
// characters) from both ends.
std::string TrimControl(std::string_view text);

// Replaces every occurrence of `from`; an empty `from` leaves the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view from, std::string_view to);

// Splits at CR LF, CR or LF. A final line break does not start another line.
std::vector<std::string> SplitLines(std::string_view text);

// Puts `fill` in front of `text` until it has at least `width` characters.
std::string PadLeft(std::string_view text, std::size_t width, char fill);

}  // namespace qel
