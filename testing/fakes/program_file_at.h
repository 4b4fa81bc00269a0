#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/posix_files.h"

namespace qel::testing {

// The system's files, with the running program's own file placed at a
// path of the test's choosing, so that a dialog run in-process works in an
// installation of its own.
class ProgramFileAt final : public platform::Files {
 public:
  explicit ProgramFileAt(std::string program_file) : program_file_(std::move(program_file)) {}

  std::string ProgramFile() override { return program_file_; }
  void SetProgramFile(std::string program_file) { program_file_ = std::move(program_file); }

  std::string ResolvePath(const std::string& path) override { return files_.ResolvePath(path); }
  bool FileExists(const std::string& path) override { return files_.FileExists(path); }
  bool DirectoryExists(const std::string& path) override { return files_.DirectoryExists(path); }
  std::string ReadAll(const std::string& path) override { return files_.ReadAll(path); }
  void WriteAtomically(const std::string& path, std::string_view data) override {
    files_.WriteAtomically(path, data);
  }
  void Append(const std::string& path, std::string_view data) override { files_.Append(path, data); }
  std::unique_ptr<platform::OutputFile> Create(const std::string& path) override { return files_.Create(path); }
  std::unique_ptr<platform::InputFile> Open(const std::string& path) override { return files_.Open(path); }
  bool Delete(const std::string& path) override { return files_.Delete(path); }
  void Replace(const std::string& from, const std::string& to) override { files_.Replace(from, to); }
  void FlushReplacements() override { files_.FlushReplacements(); }
  std::optional<platform::LocalTime> ModificationTime(const std::string& path) override {
    return files_.ModificationTime(path);
  }
  std::string CurrentDirectory() override { return files_.CurrentDirectory(); }
  bool SetCurrentDirectory(const std::string& path) override { return files_.SetCurrentDirectory(path); }
  void MakeExecutable(const std::string& path) override { files_.MakeExecutable(path); }
  std::unique_ptr<platform::FileLock> TryLock(const std::string& path) override { return files_.TryLock(path); }
  void RemoveAbandonedTemporaries(const std::string& folder) override { files_.RemoveAbandonedTemporaries(folder); }
  std::vector<std::string> FileNamesIn(const std::string& folder) override { return files_.FileNamesIn(folder); }

 private:
  platform::PosixFiles files_;
  std::string program_file_;
};

}  // namespace qel::testing
