#pragma once

#include <memory>
#include <string>
#include <vector>

#include "testing/demo/windows_build.h"
#include "testing/displays/virtual_display.h"
#include "tests/e2e/program_fixture.h"

namespace qel::windows_e2e {

// The Windows form of a path of this machine as Wine's Z: drive shows it.
std::string WindowsPath(const std::string& path);

// Runs `argv` (a Windows program and its arguments, or a command of Wine's
// such as "reg") in the project's Wine prefix and waits for it (a minute at
// most); its exit status, with its output appended to `output_file`.
int RunUnderWine(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const std::string& output_file);

// The Internet settings' proxy of the Wine prefix: `host_and_port` for
// every protocol while this lives, none after. The prefix is shared, so
// tests that use it run one at a time.
class SystemProxy {
 public:
  // `environment` is Wine's; `scratch_folder` takes the registry file.
  SystemProxy(const std::string& host_and_port, std::vector<std::string> environment, std::string scratch_folder);
  ~SystemProxy();
  SystemProxy(const SystemProxy&) = delete;
  SystemProxy& operator=(const SystemProxy&) = delete;

  // Leaves the prefix without a proxy, also after a run that never cleaned up.
  static void Remove(const std::vector<std::string>& environment, const std::string& scratch_folder);

 private:
  std::vector<std::string> environment_;
  std::string scratch_folder_;
};

// The demo installation with the Windows program and companions, run under
// Wine against the same local servers as the Linux runs. The program never
// sees Linux proxy variables: a run goes direct unless a SystemProxy is set.
// The deployment names the test authority by its Windows path.
// Every run, with a window or without, gets this test's X display: the
// prefix's programs share one Wine desktop, which outlives the last of them
// for a moment; one made without a display would refuse the windows of a
// visual run that follows. Made on this test's display, it ends with it.
class WindowsProgramTest : public e2e::ProgramTest {
 protected:
  WindowsProgramTest();

  e2e::ProgramRun RunWindows(const std::vector<std::string>& arguments = {}, int timeout_ms = 60000) {
    return Run(arguments, e2e::Network::kDirect, timeout_ms);
  }
  // Our environment with this test's display.
  std::vector<std::string> DisplayEnvironment() const;
  // A run that ends in an update error. Its message box is shown in a run
  // without a window too and waits for OK, which this presses as a user
  // would (xdotool); the run fails the test when no box comes.
  e2e::ProgramRun RunThroughTheErrorBox();

  std::unique_ptr<displays::VirtualDisplay> xvfb_;
};

// `text` with every CR LF as LF (a Windows program's standard error, in
// text mode, ends its lines with CR LF).
std::string WithUnixLineEnds(std::string text);

}  // namespace qel::windows_e2e
