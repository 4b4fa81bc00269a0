/*
 * Converts between UTF-8 and the system ANSI code page (CP_ACP) by way of UTF-16, because the
 * Win32 calls convert only to and from wide text.
 */
#include "platform/ansi_code_page.h"

#include "platform/win32/win32_api.h"

namespace qel::platform {
namespace {

std::wstring Wide(std::string_view text, UINT code_page) {
  // Empty input returns at once, because a zero length makes the conversion call fail.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // The first call only measures the result; the second fills a buffer of exactly that size.
  const int length = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(const std::wstring& wide, UINT code_page) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  // The same measure-then-fill pattern as in Wide, in the other direction.
  const int length = WideCharToMultiByte(code_page, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(code_page, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

}  // namespace

std::string AnsiFromUtf8(std::string_view utf8) { return Narrow(Wide(utf8, CP_UTF8), CP_ACP); }
std::string Utf8FromAnsi(std::string_view ansi) { return Narrow(Wide(ansi, CP_ACP), CP_UTF8); }

}  // namespace qel::platform
