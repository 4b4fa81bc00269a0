/*
 * Passes each platform::Files call straight through to a target held by reference and returns its
 * result unchanged, so a subclass overrides only the calls it alters and every other call behaves
 * as the target does. The wrapper owns nothing. ProgramFileAt hands it a member that is built only
 * after the base, which works because the constructor only stores the reference and calls nothing
 * on it.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace qel::testing {

// Files that forward every call to a target. A test derives from it and
// overrides the one call it changes (a fault to inject, a program file of
// its choosing), then puts the wrapper in FakePlatform's files slot. The
// target must outlive the wrapper.
class FilesWrapper : public platform::Files {
 public:
  // Only the reference is kept; the target is first used when a forwarded method runs.
  explicit FilesWrapper(platform::Files& target) : target_(target) {}

  std::string ResolvePath(const std::string& path) override { return target_.ResolvePath(path); }
  bool FileExists(const std::string& path) override { return target_.FileExists(path); }
  bool DirectoryExists(const std::string& path) override { return target_.DirectoryExists(path); }
  std::string ReadAll(const std::string& path) override { return target_.ReadAll(path); }
  void WriteAtomically(const std::string& path, std::string_view data) override {
    target_.WriteAtomically(path, data);
  }
  void Append(const std::string& path, std::string_view data) override { target_.Append(path, data); }
  // Create, Open, Pin and TryLock return the target's own objects, so ownership goes straight to
  // the caller and the wrapper keeps no handle.
  std::unique_ptr<platform::OutputFile> Create(const std::string& path) override { return target_.Create(path); }
  std::unique_ptr<platform::InputFile> Open(const std::string& path) override { return target_.Open(path); }
  std::unique_ptr<platform::PinnedFile> Pin(const std::string& path) override { return target_.Pin(path); }
  bool Delete(const std::string& path) override { return target_.Delete(path); }
  void Replace(const std::string& from, const std::string& to) override { target_.Replace(from, to); }
  // Forwarded as is, so replacements queued through this wrapper's Replace are flushed by the same
  // target.
  void FlushReplacements() override { target_.FlushReplacements(); }
  std::optional<platform::LocalTime> ModificationTime(const std::string& path) override {
    return target_.ModificationTime(path);
  }
  std::string ProgramFile() override { return target_.ProgramFile(); }
  std::string CurrentDirectory() override { return target_.CurrentDirectory(); }
  bool SetCurrentDirectory(const std::string& path) override { return target_.SetCurrentDirectory(path); }
  void MakeExecutable(const std::string& path) override { target_.MakeExecutable(path); }
  std::unique_ptr<platform::FileLock> TryLock(const std::string& path) override { return target_.TryLock(path); }
  void RemoveAbandonedTemporaries(const std::string& folder, const std::vector<std::string>& targets) override {
    target_.RemoveAbandonedTemporaries(folder, targets);
  }
  bool IsSameFile(const std::string& first, const std::string& second) override {
    return target_.IsSameFile(first, second);
  }
  std::vector<std::string> FileNamesIn(const std::string& folder) override { return target_.FileNamesIn(folder); }

 private:
  // Being a reference, this makes the wrapper not copy-assignable, and the wrapper never owns the
  // target.
  platform::Files& target_;
};

}  // namespace qel::testing
