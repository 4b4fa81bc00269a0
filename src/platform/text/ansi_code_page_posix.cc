#include "platform/ansi_code_page.h"

namespace qel::platform {

// The ANSI code page here is UTF-8: every character has a form in it, so
// nothing is converted or replaced.
std::string AnsiFromUtf8(std::string_view utf8) { return std::string(utf8); }
std::string Utf8FromAnsi(std::string_view ansi) { return std::string(ansi); }

}  // namespace qel::platform
