#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "platform/posix/posix_files.h"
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

// The transport never asks the user anything.
class NoTransportPrompts final : public platform::UserPrompts {
 public:
  void ShowMessage(const std::string& text) override { ADD_FAILURE() << "unexpected message: " << text; }
  bool Confirm(const std::string& text) override {
    ADD_FAILURE() << "unexpected question: " << text;
    return false;
  }
};

// Fakes everywhere but the files and the HTTP client, which the test hands
// in: in-memory files with the fake client, real files with the real one.
struct TransportTestPlatform {
  TransportTestPlatform(platform::Files& files, platform::HttpClientFactory& http)
      : platform{files, processes, shell, versions, system, proxy, network_paths, clock, prompts, http} {}

  FakeProcesses processes;
  FakeShell shell;
  FakeVersionResources versions;
  FakeSystemInfo system;
  FakeProxySettings proxy;
  FakeNetworkPaths network_paths;
  FakeClock clock;
  NoTransportPrompts prompts;
  platform::Platform platform;
};

}  // namespace qel::testing
