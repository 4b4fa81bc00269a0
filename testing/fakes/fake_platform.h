#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "platform/user_prompts.h"
#include "testing/fakes/fake_clock.h"
#include "testing/fakes/fake_files.h"
#include "testing/fakes/fake_network_paths.h"
#include "testing/fakes/fake_processes.h"
#include "testing/fakes/fake_proxy_settings.h"
#include "testing/fakes/fake_shell.h"
#include "testing/fakes/fake_system_info.h"
#include "testing/fakes/fake_version_resources.h"

namespace qel::testing {

// Prompts for code that must never ask the user anything: any box fails the test.
class UnexpectedPrompts final : public platform::UserPrompts {
 public:
  void ShowMessage(const std::string& text) override { ADD_FAILURE() << "unexpected message: " << text; }
  bool Confirm(const std::string& text) override {
    ADD_FAILURE() << "unexpected question: " << text;
    return false;
  }
};

// A platform of fakes around the HTTP client that the test hands in (the
// real one against a local server, or a fake), and optionally the files
// (real files with the real client); otherwise in-memory files.
struct FakePlatform {
  explicit FakePlatform(platform::HttpClientFactory& http) : FakePlatform(own_files, http) {}
  FakePlatform(platform::Files& files, platform::HttpClientFactory& http)
      : platform{files, processes, shell, versions, system, proxy, network_paths, clock, prompts, http} {}

  FakeFiles own_files;
  FakeProcesses processes;
  FakeShell shell;
  FakeVersionResources versions;
  FakeSystemInfo system;
  FakeProxySettings proxy;
  FakeNetworkPaths network_paths;
  FakeClock clock;
  UnexpectedPrompts prompts;
  platform::Platform platform;
};

}  // namespace qel::testing
