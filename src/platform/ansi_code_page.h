#pragma once

#include <string>
#include <string_view>

namespace qel::platform {

// The system's ANSI code page: the encoding of text files without a byte
// order mark and of the text that requests send. The logic holds UTF-8.
// Each platform implementation defines these two (POSIX: the code page is
// UTF-8 itself; Windows: the system's code page, 1252 on most systems).

// Text in the ANSI code page; a character the page lacks becomes the
// system's default character.
std::string AnsiFromUtf8(std::string_view utf8);
// UTF-8 text of bytes in the ANSI code page.
std::string Utf8FromAnsi(std::string_view ansi);

}  // namespace qel::platform
