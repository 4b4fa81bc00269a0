/*
 * Converts the text to UTF-16 and turns each break into CR LF. A CR directly followed by LF is a
 * single break, so "a\r\nb" keeps one break while "a\n\rb" gets two.
 */
#include "platform/win32_view/view_text.h"

#include "platform/win32/wide_text.h"

namespace qel::platform {

std::wstring DisplayText(const std::string& text) {
  const std::wstring wide = WideFromUtf8(text);
  std::wstring result;
  result.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] == L'\r' || wide[i] == L'\n') {
      result += L"\r\n";
      if (wide[i] == L'\r' && i + 1 < wide.size() && wide[i + 1] == L'\n') ++i;
    } else {
      result += wide[i];
    }
  }
  return result;
}

}  // namespace qel::platform
