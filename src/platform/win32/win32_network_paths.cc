#include "platform/win32/win32_network_paths.h"

#include <algorithm>
#include <vector>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_api.h"

// After the system's main header, which it needs.
#include <winnetwk.h>

namespace qel::platform {

std::string Win32NetworkPaths::ToNetworkForm(const std::string& path) {
  if (path.empty()) return path;
  std::string native = path;
  std::replace(native.begin(), native.end(), '/', '\\');
  const std::wstring wide = WideFromUtf8(native);
  // The answer holds a pointer into the buffer, followed by the text.
  std::vector<unsigned char> buffer(sizeof(UNIVERSAL_NAME_INFOW) + (wide.size() + 64) * sizeof(wchar_t));
  DWORD size = static_cast<DWORD>(buffer.size());
  DWORD result = ::WNetGetUniversalNameW(wide.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
  if (result == ERROR_MORE_DATA) {
    buffer.resize(size);
    result = ::WNetGetUniversalNameW(wide.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &size);
  }
  if (result != NO_ERROR) return path;
  const auto* info = reinterpret_cast<const UNIVERSAL_NAME_INFOW*>(buffer.data());
  return info->lpUniversalName == nullptr ? path : Utf8FromWide(info->lpUniversalName);
}

}  // namespace qel::platform
