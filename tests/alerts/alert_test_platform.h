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
#include "utils/deployment_settings.h"

namespace qel::testing {

// Sending an alert must never ask the user anything.
class NoPrompts final : public platform::UserPrompts {
 public:
  void ShowMessage(const std::string& text) override { ADD_FAILURE() << "unexpected message: " << text; }
  bool Confirm(const std::string& text) override {
    ADD_FAILURE() << "unexpected question: " << text;
    return false;
  }
};

// The platform of an alert test: fakes everywhere but the HTTP client,
// which the test hands in (the real one against a local server, or a fake).
struct AlertTestPlatform {
  explicit AlertTestPlatform(platform::HttpClientFactory& http)
      : platform{files, processes, shell, versions, system, proxy, network_paths, clock, prompts, http} {}

  FakeFiles files;
  FakeProcesses processes;
  FakeShell shell;
  FakeVersionResources versions;
  FakeSystemInfo system;
  FakeProxySettings proxy;
  FakeNetworkPaths network_paths;
  FakeClock clock;
  NoPrompts prompts;
  platform::Platform platform;
};

// Shared values of the test deployment.
inline constexpr char kTestPassphrase[] = "Test-Phrase-42";
inline constexpr char kTestValidationValue[] = "6021987745310094";
inline constexpr char kTestAckText[] = "ACK-OK";

inline DeploymentSettings TestAlertSettings(const std::string& base_url) {
  DeploymentSettings settings;
  settings.SupportServerBaseURL = base_url;
  settings.CryptoPassphrase = kTestPassphrase;
  settings.AlertValidationValue = kTestValidationValue;
  settings.AlertAckText = kTestAckText;
  return settings;
}

}  // namespace qel::testing
