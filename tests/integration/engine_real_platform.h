/*
 * Provides the shared fixture for engine integration tests: a temporary folder that holds the
 * program "updater", real POSIX platform pieces joined into one Platform with a curl HTTP client
 * and a headless view, and a local HTTP server. A test fills `served`, calls StartServer, writes
 * local files with Write, builds dialogs with MakeDialog and runs them, then checks the results
 * with Read, AwaitFile and Log. Members are initialised in declaration order: folder comes before
 * files, and platform is built from the pieces above it. Dialog only lifts protected flags into
 * reach.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/cust_updater_dialog.h"
#include "platform/curl/curl_http_client_factory.h"
#include "platform/headless/headless_view.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_network_paths.h"
#include "platform/posix/posix_processes.h"
#include "platform/posix/posix_proxy_settings.h"
#include "platform/posix/posix_shell.h"
#include "platform/posix/posix_system_info.h"
#include "platform/posix/posix_version_resources.h"
#include "testing/fakes/program_file_at.h"
#include "testing/net/local_http_server.h"
#include "testing/net/temp_dir.h"
#include "utils/deployment_settings.h"

namespace qel::engine_integration {

// The engine dialog with its protected state in reach of the tests.
class Dialog : public TqelCustUpdaterDialogForm {
 public:
  using TqelCustUpdaterDialogForm::TqelCustUpdaterDialogForm;
  using TqelCustUpdaterDialogForm::FErrorUpdating;
  using TqelCustUpdaterDialogForm::FStopping;
};

// The program "updater" in a fresh folder, every platform piece real, and an
// update server on 127.0.0.1 serving the files put into `served` before
// StartServer(). No proxy variable of the environment reaches the requests.
class RealEngineTest : public ::testing::Test {
 protected:
  // folder is declared first, so it exists when files is given the program path inside it; the
  // engine then looks for its INI files in that folder.
  RealEngineTest() : files(folder.File("updater")) {
    // Tests point the engine at the real server through SERVERPATH in updater_Local.ini, not
    // through this host.
    settings.UpdateServerHost = "127.0.0.1:1";
    settings.SupportEmailAddress = "help@maker.test";
    settings.HttpTimeoutMs = 5000;
  }
  // Stopping in the destructor body ends the server while `served`, which the route handler reads
  // through `this`, still exists.
  ~RealEngineTest() override { server.Stop(); }

  void StartServer() {
    // The pattern captures the whole path after the first slash; for example, "/newtool" looks up
    // served["newtool"], and any name not in the map gets 404.
    server.routes().Get(R"(/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
      const auto found = served.find(request.matches[1].str());
      if (found == served.end()) {
        response.status = 404;
        return;
      }
      response.set_content(found->second, "application/octet-stream");
    });
    server.Start();
  }
  // The server's base URL, which the tests write as SERVERPATH.
  std::string ServerPath() const { return server.Url("/"); }

  std::string Path(const std::string& name) const { return folder.File(name); }
  void Write(const std::string& name, const std::string& content) {
    std::ofstream(Path(name), std::ios::binary) << content;
  }
  // Returns nullopt for a missing file, so a missing file can be told apart from an empty one.
  std::optional<std::string> Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }
  // Unlike Read, this gives an empty string when the file cannot be opened.
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }
  // Waits up to a few seconds for a file that a detached program writes.
  std::optional<std::string> AwaitFile(const std::string& name) const {
    // 300 tries of 10 ms, about 3 s; an empty file counts as not yet written, since the program
    // may have created it without filling it. After the last try, whatever is there is returned,
    // even empty or nullopt.
    for (int i = 0; i < 300; ++i) {
      if (auto content = Read(name); content && !content->empty()) return content;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Read(name);
  }

  // The form is created here, so a test can call Start at once; each test still calls DestroyForm
  // itself.
  std::unique_ptr<Dialog> MakeDialog(std::vector<std::string> arguments = {}) {
    auto dialog = std::make_unique<Dialog>(platform, view, settings, std::move(arguments));
    dialog->CreateForm();
    return dialog;
  }
  static std::vector<std::string> Log(Dialog& dialog) { return dialog.LogStrings()->Lines(); }
  static bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines) {
      if (l == line) return true;
    }
    return false;
  }

  net::TempDir folder;
  testing::ProgramFileAt files;
  platform::PosixProcesses processes;
  platform::PosixShell shell{files};
  platform::PosixVersionResources versions{files};
  platform::PosixSystemInfo system;
  // The lookup answers no for every variable, so no proxy set in the environment reaches the
  // requests.
  platform::PosixProxySettings proxy{[](const std::string&) { return std::optional<std::string>(); }};
  platform::PosixNetworkPaths network_paths;
  platform::PosixClock clock;
  platform::HeadlessView view;
  platform::CurlHttpClientFactory http{platform::CurlHttpOptions{5000, ""}};
  platform::Platform platform{files, processes, shell, versions, system, proxy, network_paths, clock, view, http};
  DeploymentSettings settings;
  std::map<std::string, std::string> served;
  net::LocalHttpServer server;
};

}  // namespace qel::engine_integration
