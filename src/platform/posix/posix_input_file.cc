/*
 * Reads an open file through its descriptor: Size asks fstat, so it follows the open file rather
 * than its name, and ReadAt uses pread at explicit offsets.
 */
#include "platform/posix/posix_input_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/system_error.h"

namespace qel::platform {

std::uint64_t PosixInputFile::Size() {
  struct stat info {};
  if (::fstat(fd_.Get(), &info) != 0) ThrowSystemError("Cannot read", path_, errno);
  return static_cast<std::uint64_t>(info.st_size);
}

std::string PosixInputFile::ReadAt(std::uint64_t offset, std::size_t length) {
  std::string out(length, '\0');
  std::size_t done = 0;
  // Short reads loop; end of file stops early: for a 10-byte file, ReadAt(8, 5) returns 2 bytes.
  while (done < length) {
    const ssize_t got = ::pread(fd_.Get(), out.data() + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowSystemError("Cannot read", path_, errno);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  out.resize(done);
  return out;
}

}  // namespace qel::platform
