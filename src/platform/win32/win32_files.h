#pragma once

#include <set>
#include <string>

#include "platform/files.h"
#include "platform/win32/win32_api.h"

namespace qel::platform {

// The files of a Windows system, through the wide-character functions.
//
// Paths are UTF-8 at the interface. ResolvePath maps every "/" to "\", the
// system's own separator, so that the names the logic joins with "/" read
// the same as the program folder (which ends with "\") in logs, messages
// and the paths handed to the shell and to other programs. It looks up
// nothing: names on Windows already match ignoring letter case.
//
// Errors raise qel::Exception with the operation, the path and the system's
// text, e.g. "Cannot open C:\x\y.ini: The system cannot find the file
// specified."
class Win32Files final : public Files {
 public:
  Win32Files() = default;
  // Flushes what FlushReplacements has not.
  ~Win32Files() override;

  std::string ResolvePath(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool DirectoryExists(const std::string& path) override;
  std::string ReadAll(const std::string& path) override;
  // The temporary file lies beside the target (named as on POSIX: "." +
  // name + ".tmp<pid>-<n>"); it is flushed to disk and put in the target's
  // place as Replace does, written through to the disk. A read-only target
  // is refused, as the system refuses to replace it.
  void WriteAtomically(const std::string& path, std::string_view data) override;
  // Neither follows a symbolic link or other reparse point at the name.
  void Append(const std::string& path, std::string_view data) override;
  std::unique_ptr<OutputFile> Create(const std::string& path) override;
  std::unique_ptr<InputFile> Open(const std::string& path) override;
  // A Win32PinnedFile (win32_pinned_file.h): held so that nobody can
  // write, rename or delete it until it is released.
  std::unique_ptr<PinnedFile> Pin(const std::string& path) override;
  bool Delete(const std::string& path) override;
  // A move (MoveFileExW). An existing file at `to` is replaced under the
  // name it has on disk, so that name keeps its letter case, and its
  // attributes (hidden, system, archive) pass to the new file; a new `to`
  // keeps the attributes of `from`. Access rights are those of the moved
  // file: files made in a folder inherit the folder's. A read-only `to` is
  // refused. The folder is flushed by FlushReplacements.
  void Replace(const std::string& from, const std::string& to) override;
  void FlushReplacements() override;
  std::optional<LocalTime> ModificationTime(const std::string& path) override;
  // From GetModuleFileNameW.
  std::string ProgramFile() override;
  // Without a trailing "\" (except for a drive's root, "C:\").
  std::string CurrentDirectory() override;
  bool SetCurrentDirectory(const std::string& path) override;
  // Windows has no execute bit: a program file runs when the user may read
  // it, and its access rights come from its folder. This only checks that
  // the file exists, and raises when it does not.
  void MakeExecutable(const std::string& path) override;
  // An exclusive lock (LockFileEx) on a handle that programs this process
  // starts do not inherit; the system releases it when the handle closes or
  // the process ends. Another holder's lock, or an open of the file that
  // shares nothing, gives nullptr.
  std::unique_ptr<FileLock> TryLock(const std::string& path) override;
  void RemoveAbandonedTemporaries(const std::string& folder, const std::vector<std::string>& targets) override;
  // The same volume and file index.
  bool IsSameFile(const std::string& first, const std::string& second) override;
  // Links and other reparse points are left out.
  std::vector<std::string> FileNamesIn(const std::string& folder) override;

 private:
  std::set<std::string> unflushed_folders_;
};

}  // namespace qel::platform
