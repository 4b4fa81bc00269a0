#include "tools/vtx_sign/tool_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/error.h"
#include "signing/sha256.h"

namespace qel::vtx_sign {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
  throw Exception(what + " " + path + ": " + std::strerror(error));
}

// An open file descriptor, closed on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, so that a failure to close (a late write error) is seen.
  int Close() {
    const int result = close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) Fail("cannot write", path, errno);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void SyncAndClose(Descriptor& file, const std::string& path) {
  if (fsync(file.get()) != 0) Fail("cannot write", path, errno);
  if (file.Close() != 0) Fail("cannot write", path, errno);
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename reaches the disk too: otherwise a crash could bring back the old file.
void SyncFolder(const std::string& path) {
  const Descriptor folder(open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) fsync(folder.get());
}

}  // namespace

std::string ReadWholeFile(const std::string& path) {
  const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) Fail("cannot read", path, errno);
  std::string bytes;
  char block[65536];
  for (;;) {
    const ssize_t got = read(file.get(), block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail("cannot read", path, errno);
    if (got == 0) return bytes;
    bytes.append(block, static_cast<std::size_t>(got));
  }
}

void ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  struct stat existing {};
  const bool exists = stat(path.c_str(), &existing) == 0;
  const mode_t mode = exists ? (existing.st_mode & 07777) : NewFileMode();
  std::string temp_path = path + ".vtx-sign-XXXXXX";
  Descriptor temp(mkostemp(temp_path.data(), O_CLOEXEC));
  if (temp.get() < 0) Fail("cannot create a temporary file beside", path, errno);
  try {
    if (fchmod(temp.get(), mode) != 0) Fail("cannot set the permissions of", temp_path, errno);
    WriteAll(temp.get(), bytes, temp_path);
    SyncAndClose(temp, temp_path);
    if (rename(temp_path.c_str(), path.c_str()) != 0) Fail("cannot replace", path, errno);
  } catch (...) {
    unlink(temp_path.c_str());
    throw;
  }
  SyncFolder(path);
}

void CreatePrivateFile(const std::string& path, std::string_view bytes) {
  Descriptor file(open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.get() < 0 && errno == EEXIST) {
    throw Exception(path + " already exists; a key file is never overwritten (move it away or choose another name)");
  }
  if (file.get() < 0) Fail("cannot create", path, errno);
  try {
    WriteAll(file.get(), bytes, path);
    SyncAndClose(file, path);
  } catch (...) {
    unlink(path.c_str());
    throw;
  }
  SyncFolder(path);
}

FileDigest DigestFile(const std::string& path) {
  const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) Fail("cannot read", path, errno);
  struct stat status {};
  if (fstat(file.get(), &status) != 0) Fail("cannot read", path, errno);
  if (!S_ISREG(status.st_mode)) throw Exception(path + " is not a regular file");
  signing::Sha256 digest;
  std::vector<char> block(1 << 20);
  for (;;) {
    const ssize_t got = read(file.get(), block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail("cannot read", path, errno);
    if (got == 0) break;
    digest.Update(std::string_view(block.data(), static_cast<std::size_t>(got)));
  }
  const std::uint64_t size = digest.BytesSeen();
  return {digest.HexDigest(), size};
}

}  // namespace qel::vtx_sign
