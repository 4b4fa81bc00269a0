/*
 * Reads the LAN connection's proxy flags, server and bypass list in one InternetQueryOptionW call,
 * turns the two allocated strings into UTF-8 and frees them, and blanks the server when the flags
 * leave the proxy off.
 */
#include "platform/win32/win32_proxy_settings.h"

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_api.h"

// After the system's main header, which it needs.
#include <wininet.h>

namespace qel::platform {
namespace {

// A string option's text, which the query allocated; freed here.
std::string TakeText(wchar_t* text) {
  // An option with no stored text gives an empty string and nothing to free.
  if (text == nullptr) return {};
  std::string utf8 = Utf8FromWide(text);
  ::GlobalFree(text);
  return utf8;
}

}  // namespace

std::optional<SystemProxyStrings> Win32ProxySettings::Query() {
  INTERNET_PER_CONN_OPTIONW options[3]{};
  options[0].dwOption = INTERNET_PER_CONN_FLAGS;
  options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
  options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
  INTERNET_PER_CONN_OPTION_LISTW list{};
  list.dwSize = sizeof list;
  list.pszConnection = nullptr;  // the LAN connection
  list.dwOptionCount = 3;
  list.pOptions = options;
  DWORD size = sizeof list;
  if (!::InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size)) return std::nullopt;
  const bool proxy_on = (options[0].Value.dwValue & PROXY_TYPE_PROXY) != 0;
  // Both strings are taken and freed even when the proxy is off, so the server text is dropped
  // only after its memory is released.
  std::string server = TakeText(options[1].Value.pszValue);
  std::string bypass = TakeText(options[2].Value.pszValue);
  return SystemProxyStrings{proxy_on ? std::move(server) : std::string(), std::move(bypass)};
}

}  // namespace qel::platform
