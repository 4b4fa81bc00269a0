#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qel::processes {

// How a child process ended.
struct ChildResult {
  // The exit status; 128 + the signal number for a child ended by a signal.
  int exit_status = -1;
  // Wait() ran out of time and ended the child.
  bool timed_out = false;
  // From the start to the end of the child.
  double seconds = 0;
  // The child's peak resident memory.
  long peak_rss_kib = 0;
};

// A program run as a child process with an environment of its own. Its
// standard output and error go to `output_file` (appended), or to ours when
// that is empty. The child starts with no signals blocked, so a Ctrl-C at
// the terminal reaches it too. A child still running at destruction is
// ended (SIGTERM, then SIGKILL) and reaped. Not copyable.
class ChildProcess {
 public:
  // Raises std::runtime_error when the program cannot be started.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
               const std::string& output_file = "");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // False once the child has ended (and reaps it).
  bool Running();
  // Waits until the child ends; a negative `timeout_ms` waits for ever. On
  // time-out the child is ended (SIGTERM, a second's grace, then SIGKILL)
  // and the result says timed_out.
  ChildResult Wait(int timeout_ms = -1);
  void Signal(int signal_number);

 private:
  bool Reap(int options);
  void End();

  pid_t pid_ = -1;
  double started_ = 0;
  bool reaped_ = false;
  ChildResult result_;
};

// Our environment without what would steer a program under test from the
// outside: proxy variables, the display and Qt's platform choice.
std::vector<std::string> CleanEnvironment();

// `environment` with NAME=value set (replacing an earlier NAME).
void SetVariable(std::vector<std::string>& environment, const std::string& name, const std::string& value);

// The full path of `program` on PATH, or empty when it is not there.
std::string FindOnPath(const std::string& program);

}  // namespace qel::processes
