#pragma once

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/shell.h"

namespace qel::platform {

// The shell "open" verb on a POSIX desktop.
//
// A target with a URL scheme ("https:", "mailto:", ...) goes to xdg-open.
// Any other target is a path (ResolvePath applies): an executable file (an
// ELF file, or a script starting with "#!") first gets the owner's execute
// bit and is then started detached, in a session of its own, with
// `parameters` split into arguments (SplitCommandLine in command_line.h); no shell ever
// sees the target or the parameters. Any other existing file or folder goes
// to xdg-open, without the parameters.
//
// Success gives code 42. Failures give a code up to 32 in the system's
// numbering (2 file not found, 3 path not found, 5 access denied, 8 out of
// resources, 11 bad format, 31 no opener available, 0 any other) and an
// error text naming the target and the cause.
//
// No child is left as a zombie: the program is started by an intermediate
// process that exits at once and is reaped here. `files` must outlive the
// object.
class PosixShell final : public Shell {
 public:
  explicit PosixShell(Files& files) : files_(files) {}

  ShellResult Open(const std::string& target, const std::string& parameters) override;
  // As Open for the pinned file's path, but an executable format is judged
  // by the pinned file's own bytes and started from its descriptor
  // (fexecve; posix_pinned_file.h), after it gets the execute right through
  // that descriptor; its first argument is the path. Another file goes to
  // xdg-open by its path.
  ShellResult OpenPinned(PinnedFile& image, const std::string& parameters) override;

 private:
  Files& files_;
};

}  // namespace qel::platform
