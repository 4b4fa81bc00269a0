#pragma once

#include <string>

#include "testing/fakes/fake_platform.h"
#include "utils/deployment_settings.h"

namespace qel::testing {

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
