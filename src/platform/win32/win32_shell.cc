/*
 * Opens a file, folder or URL with ShellExecuteW's "open" verb, first turning "/" into "\" unless
 * the target begins with a URL scheme, inside a COM apartment that lasts only for the call. The
 * result holds the shell's return value and, on failure, the system's error text; OpenPinned opens
 * the pinned file's path the same way.
 */
#include "platform/win32/win32_shell.h"

#include <algorithm>
#include <cctype>

#include "platform/files.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_error.h"

// After the system's main header, which they need.
#include <objbase.h>
#include <shellapi.h>

namespace qel::platform {
namespace {

// "scheme:" with a scheme of two or more characters; one letter is a drive.
bool HasUrlScheme(const std::string& target) {
  const std::size_t colon = target.find(':');
  if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(target[0]))) return false;
  return std::all_of(target.begin() + 1, target.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

// The shell may hand the target to a handler that needs COM on this thread.
class ComForThisCall {
 public:
  ComForThisCall()
      : initialized_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComForThisCall() {
    if (initialized_) ::CoUninitialize();
  }
  ComForThisCall(const ComForThisCall&) = delete;
  ComForThisCall& operator=(const ComForThisCall&) = delete;

 private:
  bool initialized_;
};

}  // namespace

ShellResult Win32Shell::Open(const std::string& target, const std::string& parameters) {
  std::string file = target;
  if (!HasUrlScheme(file)) std::replace(file.begin(), file.end(), '/', '\\');
  const std::wstring wide_file = WideFromUtf8(file);
  const std::wstring wide_parameters = WideFromUtf8(parameters);
  // When CoInitializeEx fails, for example because this thread already uses another apartment
  // model, the destructor skips CoUninitialize, so the counts stay balanced.
  const ComForThisCall com;
  ::SetLastError(ERROR_SUCCESS);
  const HINSTANCE result = ::ShellExecuteW(nullptr, L"open", wide_file.c_str(),
                                           wide_parameters.empty() ? nullptr : wide_parameters.c_str(), nullptr,
                                           SW_SHOWNORMAL);
  const DWORD error = ::GetLastError();
  const int code = static_cast<int>(reinterpret_cast<INT_PTR>(result));
  // Above 32 is success; otherwise the last error is preferred, and when none was set the return
  // value itself is looked up as an error number.
  if (code > 32) return {code, ""};
  return {code, SystemErrorText(error != ERROR_SUCCESS ? error : static_cast<DWORD>(code))};
}

ShellResult Win32Shell::OpenPinned(PinnedFile& image, const std::string& parameters) {
  return Open(image.Path(), parameters);
}

}  // namespace qel::platform
