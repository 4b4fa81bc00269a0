#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/local_time.h"

namespace qel::platform {

// A file opened for writing. Writes go to the file as they are made.
// Every failure raises qel::Exception with the system's text.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  virtual void Write(std::string_view bytes) = 0;
  // Flushes and closes; raises when the data could not be written.
  // Destruction closes without raising.
  virtual void Close() = 0;

 protected:
  OutputFile() = default;
};

// An exclusive hold on a lock file, released on destruction (also when the
// process ends, however it ends).
class FileLock {
 public:
  virtual ~FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 protected:
  FileLock() = default;
};

// A file opened for random-access reading (version resources read only the
// headers they need, whatever the file's size).
class InputFile {
 public:
  virtual ~InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  virtual std::uint64_t Size() = 0;
  // Reads up to `length` bytes at `offset`; fewer at the end of the file.
  // Raises qel::Exception on a read error.
  virtual std::string ReadAt(std::uint64_t offset, std::size_t length) = 0;

 protected:
  InputFile() = default;
};

// A file opened to be checked and then run. While it is held it stays the
// very file that was opened, whatever happens to its name: what is read
// through it is what a program started from it (Processes::StartPinned,
// Shell::OpenPinned) runs, with no moment between the check and the start
// in which another file can take its place. On POSIX the opened file itself
// is started, whatever its name comes to name; on Windows the file is held
// so that nobody can write, rename or delete it.
class PinnedFile : public InputFile {
 public:
  // The path it was opened by, resolved.
  virtual const std::string& Path() const = 0;
};

// Files and folders. Paths are UTF-8; a separator of the other system's
// kind in a name from the system's own documents or INI files is mapped by
// ResolvePath.
class Files {
 public:
  virtual ~Files() = default;
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  // Maps either separator to the system's ("\" to "/" on POSIX, "/" to "\"
  // on Windows) and, on a file system that tells letter case apart, where
  // the exact name does not exist, resolves each component ignoring case
  // ("qelupdaterstarter.exe" finds "qelUpdaterStarter.exe"). A name that
  // matches nothing comes back mapped but otherwise unchanged. Never raises.
  virtual std::string ResolvePath(const std::string& path) = 0;

  // True when `path` names an existing regular file (after ResolvePath).
  virtual bool FileExists(const std::string& path) = 0;
  virtual bool DirectoryExists(const std::string& path) = 0;

  // The whole content. Raises qel::Exception when the file cannot be read.
  virtual std::string ReadAll(const std::string& path) = 0;

  // Replaces the file atomically: the data goes to a temporary file beside
  // it, which is flushed and renamed over the target. On any failure the
  // old file is untouched, the temporary file is removed and
  // qel::Exception is raised.
  virtual void WriteAtomically(const std::string& path, std::string_view data) = 0;

  // Appends to the file, creating it when missing. Raises on failure, and
  // when the name is a symbolic link (it is never followed).
  virtual void Append(const std::string& path, std::string_view data) = 0;

  // Creates the file, or empties it when it exists. Raises on failure, and
  // when the name is a symbolic link (it is never followed).
  virtual std::unique_ptr<OutputFile> Create(const std::string& path) = 0;
  // Opens an existing file for reading. Raises on failure.
  virtual std::unique_ptr<InputFile> Open(const std::string& path) = 0;
  // Opens an existing regular file to be checked and run (see PinnedFile).
  // Raises on failure, and when the name is not a regular file.
  virtual std::unique_ptr<PinnedFile> Pin(const std::string& path) = 0;

  // Returns false when the file could not be deleted; never raises.
  virtual bool Delete(const std::string& path) = 0;
  // Puts the file `from` in the place of `to` in one step, so that `to`
  // never goes missing: an existing `to` (found ignoring case, and keeping
  // its name) is replaced and its permission bits pass to the new file; a
  // new `to` keeps the bits of `from`. Raises qel::Exception "Cannot replace
  // <to>: <the system's reason>" when it cannot (a folder at `to`, a name
  // too long, `from` missing). The new name is seen at once, but may reach
  // the disk only with the next FlushReplacements.
  virtual void Replace(const std::string& from, const std::string& to) = 0;
  // Writes to the disk the folders that Replace has changed since the last
  // call, each once: flushing a folder after every file would cost more
  // than many small files themselves. Best effort; never raises.
  virtual void FlushReplacements() = 0;

  // Last-modification time in local time; nullopt when it cannot be read.
  virtual std::optional<LocalTime> ModificationTime(const std::string& path) = 0;

  // Full path of the running program's own file.
  virtual std::string ProgramFile() = 0;
  virtual std::string CurrentDirectory() = 0;
  // False when the system refuses.
  virtual bool SetCurrentDirectory(const std::string& path) = 0;

  // Gives the execute right on a file about to be run to the owner and to
  // whoever may read it. Raises on failure.
  virtual void MakeExecutable(const std::string& path) = 0;

  // Takes the exclusive lock of the file `path` without waiting, creating
  // the file when missing (a symbolic link is never followed). nullptr when
  // another holder has it; raises when the file cannot be opened or locked.
  // Programs this process starts do not inherit the lock.
  virtual std::unique_ptr<FileLock> TryLock(const std::string& path) = 0;

  // Removes from `folder` the temporary files that an interrupted
  // WriteAtomically of one of the files named `targets` (names in that
  // folder) left (a process killed during a save); a file of any other name
  // stays. Only for a caller that holds the folder's lock: another writer's
  // temporary file would go too.
  virtual void RemoveAbandonedTemporaries(const std::string& folder, const std::vector<std::string>& targets) = 0;

  // True when both paths name one existing file, however each spells it
  // (letter case, links, the system's other spellings of a name). False
  // when either does not exist. Never raises.
  virtual bool IsSameFile(const std::string& first, const std::string& second) = 0;

  // The names of the regular files in `folder` (a symbolic link is not
  // one), in no particular order; none when the folder cannot be read.
  virtual std::vector<std::string> FileNamesIn(const std::string& folder) = 0;

 protected:
  Files() = default;
};

}  // namespace qel::platform
