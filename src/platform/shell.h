#pragma once

#include <string>

namespace qel::platform {

class PinnedFile;

// The outcome of a shell "open": `code` above 32 is success; otherwise
// `error_text` is the system's text for the failure.
struct ShellResult {
  int code = 0;
  std::string error_text;
};

class Shell {
 public:
  virtual ~Shell() = default;
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Performs the verb "open" on `target` with `parameters`, shown normally,
  // without waiting: an executable file is started detached, a URL or any
  // other file goes to the desktop's opener. Never raises.
  virtual ShellResult Open(const std::string& target, const std::string& parameters) = 0;
  // Opens the file that `image` holds as Open opens its path: a program is
  // started from the pinned file itself, whatever its name names by now;
  // another file goes to the desktop's opener by its name while it is still
  // held. Never raises.
  virtual ShellResult OpenPinned(PinnedFile& image, const std::string& parameters) = 0;

 protected:
  Shell() = default;
};

}  // namespace qel::platform
