#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qel::platform {

class PinnedFile;

// A started child process. Destruction releases it; a child still running
// then is ended and reaped, so no zombie or orphan outlives its owner.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits up to `milliseconds` for the child to end; true when it has ended.
  virtual bool WaitForExit(int milliseconds) = 0;
  // The exit code once the child has ended, nullopt while it runs. A child
  // killed by a signal reports 128 + the signal number.
  virtual std::optional<std::int32_t> ExitCode() = 0;
  // Ends the child (politely first, then forcibly) and reaps it.
  virtual void Terminate() = 0;

 protected:
  ChildProcess() = default;
};

class Processes {
 public:
  virtual ~Processes() = default;
  Processes(const Processes&) = delete;
  Processes& operator=(const Processes&) = delete;

  // Starts a program from a complete command line: blanks separate
  // arguments, double quotes group them; the first argument is the program.
  // Raises qel::Exception carrying the system's error text ("code: description")
  // when the process cannot be started.
  virtual std::unique_ptr<ChildProcess> Start(const std::string& command_line) = 0;
  // Starts the program that `image` holds, with the arguments of
  // `command_line`, whose first argument names the program to itself. The
  // program started is the pinned file, whatever its name names by now.
  // Raises as Start.
  virtual std::unique_ptr<ChildProcess> StartPinned(PinnedFile& image, const std::string& command_line) = 0;

  virtual void Sleep(int milliseconds) = 0;

 protected:
  Processes() = default;
};

}  // namespace qel::platform
