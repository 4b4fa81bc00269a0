#pragma once

#include <string>

#include "platform/shell.h"

namespace qel::platform {

// The shell's "open" verb (ShellExecuteW), shown normally, without an owner
// window and without a working folder. A target without a URL scheme is a
// path: its "/" separators become "\", which the shell needs. The code is
// the shell's own result (above 32 on success; 2 file not found, 3 path not
// found, 5 access denied, 31 no application associated, ...); a failure's
// text is the system's text for the last error, or for the code when the
// shell left no error set.
class Win32Shell final : public Shell {
 public:
  Win32Shell() = default;

  ShellResult Open(const std::string& target, const std::string& parameters) override;
  // Open of the pinned file's path, while the pin holds it, so that the
  // file opened is the one that was read (win32_pinned_file.h).
  ShellResult OpenPinned(PinnedFile& image, const std::string& parameters) override;
};

}  // namespace qel::platform
