#pragma once

#include <string>
#include <utility>

#include "platform/posix/posix_files.h"
#include "testing/fakes/files_wrapper.h"

namespace qel::testing {

// The system's files, with the running program's own file placed at a
// path of the test's choosing, so that a dialog run in-process works in an
// installation of its own.
class ProgramFileAt final : public FilesWrapper {
 public:
  // The wrapper keeps only a reference to the system files, so handing it
  // the member before the member is built is safe.
  explicit ProgramFileAt(std::string program_file)
      : FilesWrapper(system_files_), program_file_(std::move(program_file)) {}

  std::string ProgramFile() override { return program_file_; }
  void SetProgramFile(std::string program_file) { program_file_ = std::move(program_file); }

 private:
  platform::PosixFiles system_files_;
  std::string program_file_;
};

}  // namespace qel::testing
