#include "platform/posix/posix_pinned_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/posix/system_error.h"

namespace qel::platform {

std::string PosixPinnedFile::ProcName() const { return "/proc/self/fd/" + std::to_string(Fd()); }

int PosixPinnedFile::GrantExecute() {
  struct stat info {};
  if (::fstat(Fd(), &info) != 0) return errno;
  const mode_t mode = ExecutableMode(info.st_mode);
  if (mode == (info.st_mode & 07777)) return 0;
  return ::fchmod(Fd(), mode) == 0 ? 0 : errno;
}

std::unique_ptr<PosixPinnedFile> PinRegularFile(const std::string& resolved) {
  // Non-blocking, so that a pipe planted at the name cannot hold the open
  // up; the flag means nothing for a regular file's reads.
  UniqueFd fd(::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.Valid()) ThrowSystemError("Cannot open", resolved, errno);
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) ThrowSystemError("Cannot open", resolved, errno);
  if (S_ISDIR(info.st_mode)) ThrowSystemError("Cannot open", resolved, EISDIR);
  if (!S_ISREG(info.st_mode)) throw Exception("Cannot open " + resolved + ": not a regular file");
  return std::make_unique<PosixPinnedFile>(std::move(fd), resolved);
}

PosixPinnedFile* AsPosixPinnedFile(PinnedFile& image) { return dynamic_cast<PosixPinnedFile*>(&image); }

}  // namespace qel::platform
