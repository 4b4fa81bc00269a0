/*
 * POSIX file helpers for the signing tool. Reading loops over read() in fixed blocks and retries
 * on EINTR. Replacing a file writes to a temporary file in the same folder, sets its mode, fsyncs
 * and closes it, renames it over the target and then fsyncs the folder. On failure the temporary
 * file is removed. Key files are created exclusively with mode 0600, and a failed write removes
 * them. Digests stream the file through SHA-256 and count its size.
 */
#include "tools/vtx_sign/tool_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/error.h"
#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"
#include "signing/sha256.h"

namespace qel::vtx_sign {
namespace {

using platform::ThrowSystemError;
using platform::UniqueFd;

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    // A write cut short by a signal is retried and does not count as a failure.
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) ThrowSystemError("cannot write", path, errno);
    // write() may take only part of the bytes, so the view moves past what was written and the
    // loop sends the rest.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void SyncAndClose(UniqueFd& file, const std::string& path) {
  if (fsync(file.Get()) != 0) ThrowSystemError("cannot write", path, errno);
  // A write error can first show up when the file is closed, so Close's error code is treated as a
  // write failure too.
  if (const int error = file.Close()) ThrowSystemError("cannot write", path, error);
}

mode_t NewFileMode() {
  // The umask can only be read by setting it, so the old mask is put back at once. For example, a
  // mask of 022 gives 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // A bare name lives in the current folder. For example, "a/b.ini" gives "a" and "/b.ini" gives
  // "/".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename reaches the disk too: otherwise a crash could bring back the old file.
void SyncFolder(const std::string& path) {
  const UniqueFd folder(open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // If the folder cannot be opened, or its fsync fails, that is ignored: the file itself is
  // already in place.
  if (folder.Valid()) fsync(folder.Get());
}

}  // namespace

std::string ReadWholeFile(const std::string& path) {
  const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.Valid()) ThrowSystemError("cannot read", path, errno);
  std::string bytes;
  // Reads 64 KiB per call into a buffer on the stack.
  char block[65536];
  for (;;) {
    const ssize_t got = read(file.Get(), block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowSystemError("cannot read", path, errno);
    if (got == 0) return bytes;
    bytes.append(block, static_cast<std::size_t>(got));
  }
}

void ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  struct stat existing {};
  const bool exists = stat(path.c_str(), &existing) == 0;
  // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
  // bits.
  const mode_t mode = exists ? (existing.st_mode & 07777) : NewFileMode();
  // mkostemp replaces the six X characters. Putting the file beside the target keeps the rename
  // within one file system.
  std::string temp_path = path + ".vtx-sign-XXXXXX";
  UniqueFd temp(mkostemp(temp_path.data(), O_CLOEXEC));
  if (!temp.Valid()) ThrowSystemError("cannot create a temporary file beside", path, errno);
  try {
    // mkostemp creates the file with mode 0600, so the final mode is set here, before any content
    // is written.
    if (fchmod(temp.Get(), mode) != 0) ThrowSystemError("cannot set the permissions of", temp_path, errno);
    WriteAll(temp.Get(), bytes, temp_path);
    // The data reaches the disk before the rename, so the new name never points at unwritten
    // content.
    SyncAndClose(temp, temp_path);
    if (rename(temp_path.c_str(), path.c_str()) != 0) ThrowSystemError("cannot replace", path, errno);
  } catch (...) {
    // The temporary file is removed on any failure up to and including the rename, so none is left
    // behind.
    unlink(temp_path.c_str());
    throw;
  }
  SyncFolder(path);
}

void CreatePrivateFile(const std::string& path, std::string_view bytes) {
  // O_EXCL fails when the path exists, and O_NOFOLLOW fails when it is a symbolic link.
  UniqueFd file(open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.Valid() && errno == EEXIST) {
    throw Exception(path + " already exists; a key file is never overwritten (move it away or choose another name)");
  }
  if (!file.Valid()) ThrowSystemError("cannot create", path, errno);
  try {
    WriteAll(file.Get(), bytes, path);
    SyncAndClose(file, path);
  } catch (...) {
    // A key file that was only partly written is removed rather than left half-written.
    unlink(path.c_str());
    throw;
  }
  SyncFolder(path);
}

FileDigest DigestFile(const std::string& path) {
  const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.Valid()) ThrowSystemError("cannot read", path, errno);
  struct stat status {};
  if (fstat(file.Get(), &status) != 0) ThrowSystemError("cannot read", path, errno);
  // Directories, devices and pipes are refused before any hashing starts.
  if (!S_ISREG(status.st_mode)) throw Exception(path + " is not a regular file");
  signing::Sha256 digest;
  // Uses a 1 MiB block, allocated on the heap rather than the stack.
  std::vector<char> block(1 << 20);
  for (;;) {
    const ssize_t got = read(file.Get(), block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowSystemError("cannot read", path, errno);
    if (got == 0) break;
    digest.Update(std::string_view(block.data(), static_cast<std::size_t>(got)));
  }
  // The size is the count of bytes hashed, not the stat size, so it always matches the digest,
  // even if the file changed while it was read.
  const std::uint64_t size = digest.BytesSeen();
  return {digest.HexDigest(), size};
}

}  // namespace qel::vtx_sign
