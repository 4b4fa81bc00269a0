#include "platform/win32/win32_pinned_file.h"

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_error.h"

namespace qel::platform {

std::unique_ptr<Win32PinnedFile> PinRegularFile(const std::string& resolved) {
  // Not inheritable (no security attributes say so): the programs this
  // process starts do not keep the hold.
  UniqueHandle file(::CreateFileW(WideFromUtf8(resolved).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) ThrowSystemError("Cannot open", resolved, ::GetLastError());
  // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS; a device or
  // a pipe does.
  if (::GetFileType(file.Get()) != FILE_TYPE_DISK) ThrowSystemError("Cannot open", resolved, ERROR_INVALID_FUNCTION);
  return std::make_unique<Win32PinnedFile>(std::move(file), resolved);
}

}  // namespace qel::platform
