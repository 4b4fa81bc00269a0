#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/posix/posix_input_file.h"

namespace qel::platform {

// A regular file held open by its descriptor (closed on exec, so programs
// started meanwhile do not inherit it). The descriptor keeps naming the file
// that was opened whatever later becomes of its name, so the POSIX processes
// and shell start a pinned program through it: by fexecve, or by exec of
// /proc/self/fd/<n> with the descriptor kept open across the exec, which a
// "#!" script needs because its interpreter opens the script by that name
// (the script's $0 is then "/proc/self/fd/<n>", not its path).
class PosixPinnedFile final : public PinnedFile {
 public:
  PosixPinnedFile(UniqueFd fd, std::string path) : file_(std::move(fd), std::move(path)) {}

  std::uint64_t Size() override { return file_.Size(); }
  std::string ReadAt(std::uint64_t offset, std::size_t length) override { return file_.ReadAt(offset, length); }
  const std::string& Path() const override { return file_.Path(); }

  int Fd() const { return file_.Fd(); }
  // The name under which a child that kept the descriptor open across its
  // exec finds this file: "/proc/self/fd/<n>".
  std::string ProcName() const;
  // Gives the file the execute right of its owner and of whoever may read
  // it, as Files::MakeExecutable does, through the descriptor. 0, or the
  // errno of the refusal.
  int GrantExecute();

 private:
  PosixInputFile file_;
};

// `mode`'s permission bits with the execute right for the owner and
// wherever reading is allowed, as a program installed by hand has it.
inline mode_t ExecutableMode(mode_t mode) { return (mode & 07777) | S_IXUSR | ((mode & 0444) >> 2); }

// Opens the regular file `resolved` (a path that ResolvePath has already
// mapped). Raises qel::Exception "Cannot open <path>: <reason>" when it
// cannot be opened or is a folder, a device, a pipe or anything else that is
// not a regular file; a pipe's name does not block the open.
std::unique_ptr<PosixPinnedFile> PinRegularFile(const std::string& resolved);

// The POSIX pinned file that `image` is; nullptr for another implementation's.
PosixPinnedFile* AsPosixPinnedFile(PinnedFile& image);

}  // namespace qel::platform
