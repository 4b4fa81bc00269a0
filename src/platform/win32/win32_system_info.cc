/*
 * Answers system questions on Windows: the major version comes from ntdll's RtlGetVersion, looked
 * up at run time, and a 32-bit policy value comes from a key under HKEY_LOCAL_MACHINE. RegistryKey
 * closes that key on every return and throw.
 */
#include "platform/win32/win32_system_info.h"

#include "platform/error.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_error.h"

namespace qel::platform {
namespace {

// ntdll's RtlGetVersion, found at run time: the import libraries declare it
// only for drivers.
using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);

// Owns an open registry key.
class RegistryKey {
 public:
  explicit RegistryKey(HKEY key) : key_(key) {}
  ~RegistryKey() { ::RegCloseKey(key_); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  HKEY Get() const { return key_; }

 private:
  HKEY key_;
};

}  // namespace

int Win32SystemInfo::MajorVersion() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  const FARPROC found = ntdll == nullptr ? nullptr : ::GetProcAddress(ntdll, "RtlGetVersion");
  if (found == nullptr) return 0;
  // Through the generic function type, which may be cast to any other.
  const auto get_version = reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void (*)()>(found));
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  // RtlGetVersion returns a status, and any status other than 0 (success) also gives 0.
  if (get_version(&version) != 0) return 0;
  return static_cast<int>(version.dwMajorVersion);
}

std::optional<std::int32_t> Win32SystemInfo::ReadPolicyInteger(const std::string& key, const std::string& value) {
  HKEY opened = nullptr;
  // A key that cannot be opened, whether missing or denied, gives nullopt rather than an
  // exception.
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, WideFromUtf8(key).c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  const RegistryKey policy(opened);
  const std::string what = "Cannot read the registry value " + value + " of " + key + ": ";
  DWORD type = REG_NONE;
  DWORD data = 0;
  // size goes in as the buffer's 4 bytes and comes back as the value's real length; a longer value
  // makes the call fail with ERROR_MORE_DATA.
  DWORD size = sizeof data;
  const LONG result =
      ::RegQueryValueExW(policy.Get(), WideFromUtf8(value).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  // A value too large for the buffer is not a 32-bit integer, and neither is one read whole but of
  // another type, such as a 4-byte REG_BINARY.
  if (result == ERROR_MORE_DATA || (result == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof data))) {
    throw Exception(what + "it is not a 32-bit integer");
  }
  if (result != ERROR_SUCCESS) throw Exception(what + SystemErrorText(static_cast<DWORD>(result)));
  // The DWORD's bits are kept as they are, so 0xFFFFFFFF reads as -1.
  return static_cast<std::int32_t>(data);
}

}  // namespace qel::platform
