/*
 * Turns a system error code into the system's text and builds the platform's Exception messages
 * around it; SystemError only returns its exception, while ThrowSystemError throws.
 */
#include "platform/win32/win32_error.h"

#include "platform/win32/wide_text.h"

namespace qel::platform {

std::string SystemErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // A code with no system text still gives a message, e.g. "Unknown error 12345".
  if (length == 0) return "Unknown error " + std::to_string(code);
  std::wstring text(buffer, length);
  ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  return Utf8FromWide(text);
}

Exception SystemError(DWORD code) { return Exception(std::to_string(code) + ": " + SystemErrorText(code)); }

void ThrowSystemError(const std::string& what, const std::string& path, DWORD code) {
  throw Exception(what + " " + path + ": " + SystemErrorText(code));
}

}  // namespace qel::platform
