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
#include "testing/fakes/fake_platform.h"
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
  qel::testing::FakePlatform fakes;

  fakes.files.SetProgramFile("/program/updater");
  // Folders outside the program folder exist, so that a write that strays
  // there lands and shows.
  for (const char* folder : {"/program", "/home/user", "/etc"}) fakes.files.AddDirectory(folder);
  fakes.files.AddFile("/program/updater_Local.ini", "SERVERPATH=http://server/\r\nCONSOLE=\r\n");
  fakes.files.AddFile("/program/qelUpdaterStarter.exe", "starter");
  fakes.versions.SetVersion("/program/qelUpdaterStarter.exe", 2, 2, 2, 5);
  fakes.files.AddFile("/program/VTKARUEXP.exe", "installer");
  fakes.versions.SetVersion("/program/VTKARUEXP.exe", 7, 3, 0, 0);

  fakes.http.SetResponse("http://server/updater.ini",
                         qel::testing::FakeHttpResponse::Ok(std::string(reinterpret_cast<const char*>(data), size)));
  for (int i = 0; i < kServedFiles; ++i) fakes.http.AddResponse(qel::testing::FakeHttpResponse::Ok("served file"));

  qel::DeploymentSettings settings;
  settings.UpdateServerHost = "default.host";
  {
    qel::TqelCustUpdaterDialogForm dialog(fakes.platform, fakes.view, settings, {"DEBUG"});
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

  for (const std::string& path : fakes.files.FileNames()) {
    if (!DirectlyInFolder(path)) std::abort();
  }
  for (const qel::testing::FakeShell::Call& call : fakes.shell.Calls()) {
    if (!DirectlyInFolder(call.target)) std::abort();
  }
  for (const std::string& command_line : fakes.processes.record().command_lines) {
    // The runner gets the program's path quoted, then the parameters.
    const std::size_t end = command_line.find('"', 1);
    if (!command_line.starts_with('"') || end == std::string::npos ||
        !DirectlyInFolder(std::string_view(command_line).substr(1, end - 1))) {
      std::abort();
    }
  }
  return 0;
}
