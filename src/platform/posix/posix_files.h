#pragma once

#include <cstddef>
#include <set>
#include <string>

#include "platform/files.h"
#include "platform/posix/folder_index.h"
#include "platform/posix/unique_fd.h"

namespace qel::platform {

// The files of a POSIX system. Every operation first passes its paths
// through ResolvePath, so "\" separators and any letter case work.
// Errors raise qel::Exception with the operation, the path and the system's
// text, e.g. "Cannot open /x/y.ini: No such file or directory".
//
// Not thread-safe: an object keeps an index of the folders it has resolved
// names in, and is used from one thread.
class PosixFiles final : public Files {
 public:
  PosixFiles() = default;
  // Flushes what FlushReplacements has not.
  ~PosixFiles() override;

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
  // A PosixPinnedFile (posix_pinned_file.h): the descriptor, which the
  // POSIX processes and shell start the program from. A symbolic link at the
  // name is followed: what is read through the pin is what runs, wherever
  // it lies.
  std::unique_ptr<PinnedFile> Pin(const std::string& path) override;
  bool Delete(const std::string& path) override;
  // A rename(2); the folder is flushed by FlushReplacements.
  void Replace(const std::string& from, const std::string& to) override;
  void FlushReplacements() override;
  std::optional<LocalTime> ModificationTime(const std::string& path) override;
  // From /proc/self/exe, read at the first call and kept: once the program
  // has replaced its own file, /proc/self/exe names the old, deleted one.
  std::string ProgramFile() override;
  // Without a trailing "/".
  std::string CurrentDirectory() override;
  bool SetCurrentDirectory(const std::string& path) override;
  void MakeExecutable(const std::string& path) override;
  // An advisory whole-file lock (flock) on a descriptor that is closed on
  // exec, so that programs the holder starts do not keep it.
  std::unique_ptr<FileLock> TryLock(const std::string& path) override;
  void RemoveAbandonedTemporaries(const std::string& folder, const std::vector<std::string>& targets) override;
  // The same device and inode, links followed.
  bool IsSameFile(const std::string& first, const std::string& second) override;
  std::vector<std::string> FileNamesIn(const std::string& folder) override;

  // How many times ResolvePath has read a folder's entries: about once per
  // folder, however many names it resolves there.
  std::size_t FolderListings() const { return folder_index_.Listings(); }

 private:
  FolderIndex folder_index_;
  std::set<std::string> unflushed_folders_;
  std::string program_file_;
};

}  // namespace qel::platform
