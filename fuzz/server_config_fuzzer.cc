// The engine's whole non-visual run on a fuzzed server configuration, with
// the platform faked: the fake server serves the configuration and a small
// body for every file it lists. Whatever the configuration says, the run
// must not crash or hang, must raise nothing but qel::Exception, and must
// write, open and run files only directly inside the program folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cust_updater_dialog.h"
#include "platform/error.h"
#include "platform/headless/headless_view.h"
#include "platform/platform.h"
#include "testing/fakes/fake_clock.h"
#include "testing/fakes/fake_files.h"
#include "testing/fakes/fake_http_client.h"
#include "testing/fakes/fake_network_paths.h"
#include "testing/fakes/fake_processes.h"
#include "testing/fakes/fake_proxy_settings.h"
#include "testing/fakes/fake_shell.h"
#include "testing/fakes/fake_system_info.h"
#include "testing/fakes/fake_version_resources.h"
#include "utils/deployment_settings.h"

namespace {

constexpr std::string_view kFolder = "/program/";
// More answers than a run of a small configuration asks for; later
// requests are refused, as by a server that went away.
constexpr int kServedFiles = 16;

bool DirectlyInFolder(std::string_view path) {
  return path.starts_with(kFolder) && path.size() > kFolder.size() &&
         path.find('/', kFolder.size()) == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qel::testing::FakeFiles files;
  qel::testing::FakeProcesses processes;
  qel::testing::FakeShell shell;
  qel::testing::FakeVersionResources versions;
  qel::testing::FakeSystemInfo system;
  qel::testing::FakeProxySettings proxy;
  qel::testing::FakeNetworkPaths network_paths;
  qel::testing::FakeClock clock;
  qel::platform::HeadlessView view;
  qel::testing::FakeHttpClientFactory http;
  qel::platform::Platform platform{files, processes, shell, versions, system, proxy, network_paths, clock, view, http};

  files.SetProgramFile("/program/updater");
  // Folders outside the program folder exist, so that a write that strays
  // there lands and shows.
  for (const char* folder : {"/program", "/home/user", "/etc"}) files.AddDirectory(folder);
  files.AddFile("/program/updater_Local.ini", "SERVERPATH=http://server/\r\nCONSOLE=\r\n");
  files.AddFile("/program/qelUpdaterStarter.exe", "starter");
  versions.SetVersion("/program/qelUpdaterStarter.exe", 2, 2, 2, 5);
  files.AddFile("/program/VTKARUEXP.exe", "installer");
  versions.SetVersion("/program/VTKARUEXP.exe", 7, 3, 0, 0);

  http.SetResponse("http://server/updater.ini",
                   qel::testing::FakeHttpResponse::Ok(std::string(reinterpret_cast<const char*>(data), size)));
  for (int i = 0; i < kServedFiles; ++i) http.AddResponse(qel::testing::FakeHttpResponse::Ok("served file"));

  qel::DeploymentSettings settings;
  settings.UpdateServerHost = "default.host";
  {
    qel::TqelCustUpdaterDialogForm dialog(platform, view, settings, {"DEBUG"});
    dialog.CreateForm();
    try {
      dialog.Start();
    } catch (const qel::Exception&) {
    }
    try {
      dialog.DestroyForm();
    } catch (const qel::Exception&) {
    }
  }

  for (const std::string& path : files.FileNames()) {
    if (!DirectlyInFolder(path)) std::abort();
  }
  for (const qel::testing::FakeShell::Call& call : shell.Calls()) {
    if (!DirectlyInFolder(call.target)) std::abort();
  }
  for (const std::string& command_line : processes.record().command_lines) {
    // The runner gets the program's path quoted, then the parameters.
    const std::size_t end = command_line.find('"', 1);
    if (!command_line.starts_with('"') || end == std::string::npos ||
        !DirectlyInFolder(std::string_view(command_line).substr(1, end - 1))) {
      std::abort();
    }
  }
  return 0;
}
