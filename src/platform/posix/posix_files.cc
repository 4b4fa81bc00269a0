/*
 * Implements the Files operations on POSIX system calls. Each public method first maps its path
 * through ResolvePath, which looks names up ignoring case with the help of the object's
 * FolderIndex, then makes the call and turns a failure into an exception through ThrowSystemError.
 * WriteAtomically goes through TempFile, a uniquely named sibling that is flushed and renamed over
 * the target; Replace renames at once and leaves folder flushes to FlushReplacements or the
 * destructor. Descriptors are held by UniqueFd and opened with O_CLOEXEC.
 */
#include "platform/posix/posix_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/error.h"
#include "platform/path_resolution.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_input_file.h"
#include "platform/posix/posix_pinned_file.h"
#include "platform/posix/system_error.h"
#include "platform/temporary_names.h"

namespace qel::platform {

namespace {

// lstat does not follow a symbolic link, so a link whose target is missing still counts as
// existing.
bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Writes all of `data`; returns 0 or the errno of the failed write.
int WriteAll(int fd, std::string_view data) {
  // write may take fewer bytes than asked; the loop drops what was written and tries again, and an
  // interruption by a signal (EINTR) is retried rather than reported.
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// O_CLOEXEC is added to every open, so started programs do not inherit the descriptor; 0666, less
// the umask, applies only when O_CREAT creates the file.
UniqueFd OpenOrThrow(const std::string& path, int flags, const char* what) {
  UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC, 0666));
  if (!fd.Valid()) ThrowSystemError(what, path, errno);
  return fd;
}

std::pair<std::string, std::string> SplitFolder(const std::string& path) {
  // Examples: "a.ini" gives {".", "a.ini"}, "/a.ini" gives {"/", "a.ini"}, "x/y/a.ini" gives
  // {"x/y", "a.ini"}.
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The flock lives as long as the descriptor it was taken on; destroying the object closes the
// descriptor and so releases the lock.
class PosixFileLock final : public FileLock {
 public:
  explicit PosixFileLock(UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  UniqueFd fd_;
};

// A temporary file beside a target; removed on destruction unless kept.
class TempFile {
 public:
  explicit TempFile(const std::string& target) {
    // The counter is shared by every TempFile in the process; together with the process id it
    // gives each attempt a different name.
    static std::atomic<unsigned> counter{0};
    const auto [folder, name] = SplitFolder(target);
    // O_EXCL makes the open fail rather than reuse a name that exists; only that case (EEXIST)
    // tries another name, up to 100 times, and any other error stops at once with its errno.
    for (int attempt = 0; attempt < 100 && !fd_.Valid(); ++attempt) {
      path_ = folder + "/" + AtomicTemporaryName(name, static_cast<std::uint64_t>(::getpid()), counter++);
      fd_.Reset(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (!fd_.Valid() && errno != EEXIST) break;
    }
    if (!fd_.Valid()) ThrowSystemError("Cannot create a temporary file beside", target, errno);
  }
  // The descriptor is closed before the unlink; after Keep the temporary name has been renamed
  // away, so nothing is unlinked.
  ~TempFile() {
    fd_.Reset();
    if (!kept_) ::unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int Fd() const { return fd_.Get(); }
  int Close() { return fd_.Close(); }
  const std::string& Path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  UniqueFd fd_;
  std::string path_;
  bool kept_ = false;
};

void SyncFolder(const std::string& folder) {
  // Best effort: the rename has happened, and some file systems refuse to
  // flush a folder.
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Valid()) ::fsync(fd.Get());
}

class PosixOutputFile final : public OutputFile {
 public:
  PosixOutputFile(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

  void Write(std::string_view bytes) override {
    if (!fd_.Valid()) throw Exception("Cannot write " + path_ + ": the file is closed");
    if (const int error = WriteAll(fd_.Get(), bytes)) ThrowSystemError("Cannot write", path_, error);
  }
  void Close() override {
    if (const int error = fd_.Close()) ThrowSystemError("Cannot write", path_, error);
  }

 private:
  UniqueFd fd_;
  std::string path_;
};

}  // namespace

PosixFiles::~PosixFiles() { FlushReplacements(); }

// ResolvePathIgnoringCase gets two callbacks: an exact existence test by lstat, and a lookup
// ignoring case in folder_index_, which keeps the entries of the folders it has read.
std::string PosixFiles::ResolvePath(const std::string& path) {
  return ResolvePathIgnoringCase(
      path, [](const std::string& candidate) { return Exists(candidate); },
      [this](const std::string& folder, const std::string& name) {
        return folder_index_.FindIgnoringCase(folder, name);
      });
}

bool PosixFiles::FileExists(const std::string& path) {
  struct stat info {};
  // stat follows links, so a link to a regular file counts; folders and devices give false.
  return ::stat(ResolvePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PosixFiles::DirectoryExists(const std::string& path) {
  struct stat info {};
  return ::stat(ResolvePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string PosixFiles::ReadAll(const std::string& path) {
  const std::string resolved = ResolvePath(path);
  UniqueFd fd = OpenOrThrow(resolved, O_RDONLY, "Cannot open");
  std::string content;
  // 64 KiB chunks are appended until read returns 0 at end of file; EINTR retries the read.
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowSystemError("Cannot read", resolved, errno);
    if (got == 0) return content;
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

void PosixFiles::WriteAtomically(const std::string& path, std::string_view data) {
  const std::string target = ResolvePath(path);
  TempFile temp(target);
  struct stat old {};
  // The temporary file takes the target's permission bits before any data is written; when the
  // target does not exist yet it keeps 0666 less the umask.
  if (::stat(target.c_str(), &old) == 0 && ::fchmod(temp.Fd(), old.st_mode & 07777) != 0) {
    ThrowSystemError("Cannot write", target, errno);
  }
  if (const int error = WriteAll(temp.Fd(), data)) ThrowSystemError("Cannot write", target, error);
  // The data is flushed before the rename so that it reaches the disk before the target's name
  // points at it.
  if (::fsync(temp.Fd()) != 0) ThrowSystemError("Cannot write", target, errno);
  if (const int error = temp.Close()) ThrowSystemError("Cannot write", target, error);
  // A throw before Keep leaves the TempFile destructor to delete the temporary, and the target
  // stays as it was.
  if (::rename(temp.Path().c_str(), target.c_str()) != 0) ThrowSystemError("Cannot replace", target, errno);
  temp.Keep();
  // Flushing the folder makes the rename itself durable; SyncFolder ignores failures.
  SyncFolder(SplitFolder(target).first);
}

void PosixFiles::Append(const std::string& path, std::string_view data) {
  const std::string resolved = ResolvePath(path);
  // A planted symbolic link must not lead the write out of the folder.
  UniqueFd fd = OpenOrThrow(resolved, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, "Cannot open");
  if (const int error = WriteAll(fd.Get(), data)) ThrowSystemError("Cannot write", resolved, error);
  if (const int error = fd.Close()) ThrowSystemError("Cannot write", resolved, error);
}

std::unique_ptr<OutputFile> PosixFiles::Create(const std::string& path) {
  const std::string resolved = ResolvePath(path);
  // O_TRUNC empties an existing file; O_NOFOLLOW makes the open fail when the final name is a
  // symbolic link.
  UniqueFd fd = OpenOrThrow(resolved, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, "Cannot create");
  return std::make_unique<PosixOutputFile>(std::move(fd), resolved);
}

std::unique_ptr<InputFile> PosixFiles::Open(const std::string& path) {
  const std::string resolved = ResolvePath(path);
  UniqueFd fd = OpenOrThrow(resolved, O_RDONLY, "Cannot open");
  return std::make_unique<PosixInputFile>(std::move(fd), resolved);
}

std::unique_ptr<PinnedFile> PosixFiles::Pin(const std::string& path) { return PinRegularFile(ResolvePath(path)); }

// Any failure, a missing file included, gives false rather than an exception.
bool PosixFiles::Delete(const std::string& path) { return ::unlink(ResolvePath(path).c_str()) == 0; }

void PosixFiles::Replace(const std::string& from, const std::string& to) {
  const std::string source = ResolvePath(from);
  const std::string target = ResolvePath(to);
  struct stat old {};
  // lstat does not follow a link at the target, so only a regular file passes its permission bits
  // to the source before the rename replaces it.
  if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::chmod(source.c_str(), old.st_mode & 07777) != 0) {
    ThrowSystemError("Cannot replace", target, errno);
  }
  if (::rename(source.c_str(), target.c_str()) != 0) ThrowSystemError("Cannot replace", target, errno);
  // A set, so several replacements in one folder cost a single flush.
  unflushed_folders_.insert(SplitFolder(target).first);
}

void PosixFiles::FlushReplacements() {
  // Clearing after flushing keeps a later call, such as the destructor's, from flushing the same
  // folders again.
  for (const std::string& folder : unflushed_folders_) SyncFolder(folder);
  unflushed_folders_.clear();
}

std::optional<LocalTime> PosixFiles::ModificationTime(const std::string& path) {
  struct stat info {};
  // stat follows links, so the time is that of the file a link points to; a missing file gives
  // nullopt.
  if (::stat(ResolvePath(path).c_str(), &info) != 0) return std::nullopt;
  return ToLocalTime(info.st_mtim);
}

std::string PosixFiles::ProgramFile() {
  std::vector<char> buffer(256);
  // Once program_file_ is set the loop is skipped, so later calls return the kept name.
  while (program_file_.empty()) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) ThrowSystemError("Cannot read", "/proc/self/exe", errno);
    const auto size = static_cast<std::size_t>(length);
    // readlink adds no terminator and returns at most the buffer's size; a result that fills the
    // buffer may be cut short, so the buffer doubles (256, 512, 1024, ...) and the read repeats.
    if (size < buffer.size()) {
      program_file_.assign(buffer.data(), size);
    } else {
      buffer.resize(buffer.size() * 2);
    }
  }
  return program_file_;
}

std::string PosixFiles::CurrentDirectory() {
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  // The error_code form turns the failure into an Exception carrying the system's message.
  if (error) throw Exception("Cannot read the current folder: " + error.message());
  return current.string();
}

bool PosixFiles::SetCurrentDirectory(const std::string& path) { return ::chdir(ResolvePath(path).c_str()) == 0; }

void PosixFiles::MakeExecutable(const std::string& path) {
  const std::string resolved = ResolvePath(path);
  struct stat info {};
  if (::stat(resolved.c_str(), &info) != 0) ThrowSystemError("Cannot make executable", resolved, errno);
  const mode_t mode = ExecutableMode(info.st_mode);
  // Example: mode 0640 gives 0640 | 0100 | (0440 >> 2 = 0110) = 0750; when the result equals the
  // current bits no chmod is made.
  if (mode == (info.st_mode & 07777)) return;
  if (::chmod(resolved.c_str(), mode) != 0) {
    ThrowSystemError("Cannot make executable", resolved, errno);
  }
}

std::unique_ptr<FileLock> PosixFiles::TryLock(const std::string& path) {
  const std::string resolved = ResolvePath(path);
  UniqueFd fd = OpenOrThrow(resolved, O_RDWR | O_CREAT | O_NOFOLLOW, "Cannot open");
  // LOCK_NB makes flock return at once; EWOULDBLOCK means another open descriptor holds the lock,
  // which gives nullptr rather than an exception.
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) return std::make_unique<PosixFileLock>(std::move(fd));
  if (errno == EWOULDBLOCK) return nullptr;
  ThrowSystemError("Cannot lock", resolved, errno);
}

void PosixFiles::RemoveAbandonedTemporaries(const std::string& folder, const std::vector<std::string>& targets) {
  std::error_code error;
  // The error_code overloads make an unreadable folder or a failed removal end quietly instead of
  // throwing.
  for (const auto& entry : std::filesystem::directory_iterator(ResolvePath(folder), error)) {
    const std::string name = entry.path().filename().string();
    const bool abandoned = std::any_of(targets.begin(), targets.end(),
                                       [&](const std::string& target) { return IsAtomicTemporaryOf(name, target); });
    // Only entries that IsAtomicTemporaryOf ties to one of the targets, and that are regular
    // files, are removed.
    if (abandoned && entry.is_regular_file(error)) std::filesystem::remove(entry.path(), error);
  }
}

bool PosixFiles::IsSameFile(const std::string& first, const std::string& second) {
  struct stat a {};
  struct stat b {};
  // stat follows links, so a link and its target count as the same file; if either path cannot be
  // read the answer is false.
  if (::stat(ResolvePath(first).c_str(), &a) != 0 || ::stat(ResolvePath(second).c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::vector<std::string> PosixFiles::FileNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(ResolvePath(folder), error)) {
    // symlink_status does not follow links, so a symbolic link is left out even when it points at
    // a regular file; a folder that cannot be read gives an empty list.
    if (entry.symlink_status(error).type() == std::filesystem::file_type::regular) {
      names.push_back(entry.path().filename().string());
    }
  }
  return names;
}

}  // namespace qel::platform
