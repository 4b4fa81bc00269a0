#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"

namespace qel::testing {

// Files and folders in memory, with the behaviour of a real file system:
// writes need an existing folder, Replace refuses a folder as target, Delete
// removes files only, ResolvePath maps "\" to "/" and resolves each
// component ignoring case when the exact name does not exist. Relative paths
// are taken from the current folder ("/" unless set). Every operation passes
// its paths through ResolvePath.
//
// Faults are injected per path or for the next atomic write; a failing
// operation raises (or returns false) as the interface says and changes
// nothing. The object must outlive the files it hands out.
class FakeFiles final : public platform::Files {
 public:
  FakeFiles();

  // Setup. AddFile and AddDirectory create the missing parent folders.
  void AddFile(const std::string& path, std::string content);
  void AddDirectory(const std::string& path);
  void SetModificationTime(const std::string& path, platform::LocalTime time);
  // The time stamp that files written from now on get.
  void SetWriteTime(platform::LocalTime time) { write_time_ = time; }
  void SetProgramFile(std::string path) { program_file_ = std::move(path); }
  // Makes `alias` another name of the existing file `path`, as a hard link
  // or a name the system maps to that file would be: IsSameFile sees one
  // file. The alias gets a copy of the content.
  void AddAlias(const std::string& alias, const std::string& path);

  // Inspection. Content is nullopt when there is no such file.
  std::optional<std::string> Content(const std::string& path);
  bool IsExecutable(const std::string& path);
  // Every file's full path, sorted.
  std::vector<std::string> FileNames() const;
  // How many times WriteAtomically replaced the file (successfully).
  int AtomicWritesOf(const std::string& path) { return atomic_writes_[Key(path)]; }
  // Folders that Replace changed and FlushReplacements has not flushed yet,
  // and how many folder flushes there were.
  std::size_t UnflushedFolders() const { return unflushed_folders_.size(); }
  int FolderFlushes() const { return folder_flushes_; }

  // Faults.
  void FailNextAtomicWrite() { fail_next_atomic_write_ = true; }
  // ReadAll, Open and Pin of the path raise.
  void FailReadsOf(const std::string& path);
  // WriteAtomically, Append, Create, Delete, Replace and MakeExecutable on the
  // path fail.
  void FailWritesTo(const std::string& path);

  std::string ResolvePath(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool DirectoryExists(const std::string& path) override;
  std::string ReadAll(const std::string& path) override;
  void WriteAtomically(const std::string& path, std::string_view data) override;
  void Append(const std::string& path, std::string_view data) override;
  std::unique_ptr<platform::OutputFile> Create(const std::string& path) override;
  std::unique_ptr<platform::InputFile> Open(const std::string& path) override;
  // A copy of the content at this moment, which later changes at the path
  // leave as it is, as a real pin keeps the file it opened.
  std::unique_ptr<platform::PinnedFile> Pin(const std::string& path) override;
  bool Delete(const std::string& path) override;
  // The replaced file's executable mark passes to the new one.
  void Replace(const std::string& from, const std::string& to) override;
  // Counts the folders it flushes.
  void FlushReplacements() override;
  std::optional<platform::LocalTime> ModificationTime(const std::string& path) override;
  std::string ProgramFile() override { return program_file_; }
  std::string CurrentDirectory() override { return current_directory_; }
  bool SetCurrentDirectory(const std::string& path) override;
  void MakeExecutable(const std::string& path) override;
  // nullptr while the lock of `path` is held (by TryLock or HoldLock);
  // otherwise creates the file when missing and holds its lock. Raises when
  // its folder does not exist.
  std::unique_ptr<platform::FileLock> TryLock(const std::string& path) override;
  // Records the folder and the targets, and removes the temporaries of the
  // targets that a test put there (the fake's own atomic writes leave none).
  void RemoveAbandonedTemporaries(const std::string& folder, const std::vector<std::string>& targets) override;
  // Both exist and resolve to one path, or to a file and its alias.
  bool IsSameFile(const std::string& first, const std::string& second) override;
  std::vector<std::string> FileNamesIn(const std::string& folder) override;

  // Another process's hold on the lock file `path`, until the result is
  // destroyed.
  std::unique_ptr<platform::FileLock> HoldLock(const std::string& path);
  const std::vector<std::string>& CleanedFolders() const { return cleaned_folders_; }
  // The targets of the last RemoveAbandonedTemporaries.
  const std::vector<std::string>& CleanedTemporaryTargets() const { return cleaned_targets_; }

 private:
  struct Entry {
    std::string content;
    platform::LocalTime modified;
    bool executable = false;
  };
  class Output;

  // The absolute form of a path without "." and ".." components; no case
  // resolution.
  std::string Absolute(const std::string& path) const;
  // Absolute(ResolvePath(path)).
  std::string Key(const std::string& path);
  bool Exists(const std::string& absolute) const;
  std::string FindIgnoringCase(const std::string& folder, const std::string& name) const;
  // Raises qel::Exception for a write to `key` that must fail.
  void CheckWritable(const std::string& key, const char* what) const;
  void Store(const std::string& key, std::string content);

  std::map<std::string, Entry> files_;
  std::map<std::string, int> atomic_writes_;
  std::set<std::string> directories_;
  std::set<std::string> failing_reads_;
  std::set<std::string> failing_writes_;
  std::shared_ptr<std::set<std::string>> held_locks_ = std::make_shared<std::set<std::string>>();
  std::vector<std::string> cleaned_folders_;
  std::vector<std::string> cleaned_targets_;
  // Alias key -> the key of the file it names.
  std::map<std::string, std::string> aliases_;
  std::set<std::string> unflushed_folders_;
  int folder_flushes_ = 0;
  bool fail_next_atomic_write_ = false;
  platform::LocalTime write_time_;
  std::string program_file_ = "/program/updater";
  std::string current_directory_ = "/";
};

}  // namespace qel::testing
