#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/processes.h"
#include "platform/win32/unique_handle.h"

namespace qel::platform {

// A child started by Win32Processes, in a job object of its own together
// with every program it starts. The exit code is the full 32-bit code of
// GetExitCodeProcess, read as signed (0xFFFFFFFF is -1); the end is taken
// from the process handle, so a child that ends with 259 (STILL_ACTIVE) is
// still seen to have ended.
//
// Terminate ends the whole job at once with exit code 0, as the system's
// own runner ends a child that ran out of time: Windows has no request to
// end that every program honours. Destruction ends a child that still runs
// the same way. A child that ended on its own leaves the programs it started
// running, as on POSIX; while it runs, the job also ends with this process,
// however that ends.
class Win32ChildProcess final : public ChildProcess {
 public:
  // `job` may be invalid when the system refused a job for the child; then
  // only the child itself can be ended.
  Win32ChildProcess(UniqueHandle process, UniqueHandle job, DWORD process_id)
      : process_(std::move(process)), job_(std::move(job)), process_id_(process_id) {}
  ~Win32ChildProcess() override;

  bool WaitForExit(int milliseconds) override;
  std::optional<std::int32_t> ExitCode() override;
  void Terminate() override;

  DWORD process_id() const { return process_id_; }

 private:
  bool HasEnded();

  UniqueHandle process_;
  UniqueHandle job_;
  DWORD process_id_;
};

// Starts programs with CreateProcessW from the complete command line, which
// the system itself splits: the program is its first token (a path with
// blanks must come quoted); without a folder the system looks in the
// program's own folder, the current folder, the system folders and PATH.
// The child inherits the environment, the current folder and this
// process's standard input, output and error (where those can be
// inherited), no other handle, and opens its window normally
// (SW_SHOWNORMAL).
class Win32Processes final : public Processes {
 public:
  Win32Processes() = default;

  // Raises qel::Exception "<code>: <description>" with the system's error
  // when the program cannot be started.
  std::unique_ptr<ChildProcess> Start(const std::string& command_line) override;
  // As Start, but the program is the pinned file's path itself, which
  // nobody can replace while the pin holds it (win32_pinned_file.h); the
  // command line's first token only names it to itself.
  std::unique_ptr<ChildProcess> StartPinned(PinnedFile& image, const std::string& command_line) override;
  void Sleep(int milliseconds) override;
};

}  // namespace qel::platform
