#pragma once

#include <string>

#include "platform/files.h"

namespace qel::platform {

// Owns a file descriptor and closes it on destruction. Move-only.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Gives up ownership without closing.
  int Release();
  // Closes the owned descriptor (ignoring errors) and takes `fd`.
  void Reset(int fd = -1);
  // Closes the owned descriptor; returns 0, or the errno of a failed close
  // (a delayed write error shows up here).
  int Close();

 private:
  int fd_ = -1;
};

// The files of a POSIX system. Every operation first passes its paths
// through ResolvePath, so "\" separators and any letter case work.
// Errors raise qel::Exception with the operation, the path and the system's
// text, e.g. "Cannot open /x/y.ini: No such file or directory".
class PosixFiles final : public Files {
 public:
  PosixFiles() = default;

  std::string ResolvePath(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool DirectoryExists(const std::string& path) override;
  std::string ReadAll(const std::string& path) override;
  // The temporary file is a hidden file beside the target; it is flushed to
  // disk, renamed over the target and the folder is flushed too. A target
  // that exists keeps its permission bits; a new one gets 0666 less umask.
  void WriteAtomically(const std::string& path, std::string_view data) override;
  void Append(const std::string& path, std::string_view data) override;
  std::unique_ptr<OutputFile> Create(const std::string& path) override;
  std::unique_ptr<InputFile> Open(const std::string& path) override;
  bool Delete(const std::string& path) override;
  // A rename(2); the folder is flushed afterwards.
  void Replace(const std::string& from, const std::string& to) override;
  std::optional<LocalTime> ModificationTime(const std::string& path) override;
  // From /proc/self/exe.
  std::string ProgramFile() override;
  // Without a trailing "/".
  std::string CurrentDirectory() override;
  bool SetCurrentDirectory(const std::string& path) override;
  void MakeExecutable(const std::string& path) override;
  // An advisory whole-file lock (flock) on a descriptor that is closed on
  // exec, so that programs the holder starts do not keep it.
  std::unique_ptr<FileLock> TryLock(const std::string& path) override;
  void RemoveAbandonedTemporaries(const std::string& folder) override;
  std::vector<std::string> FileNamesIn(const std::string& folder) override;
};

}  // namespace qel::platform
