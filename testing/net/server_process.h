#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qel::net {

// A server program run as a child in the foreground; ended (SIGTERM, then
// SIGKILL) and reaped on destruction. Its output goes to `log_file`.
class ServerProcess {
 public:
  // Raises std::runtime_error when the program cannot be started.
  ServerProcess(const std::vector<std::string>& argv, const std::string& log_file);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool Running();

 private:
  pid_t pid_ = -1;
};

}  // namespace qel::net
