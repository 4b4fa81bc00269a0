/*
 * Shared test deployment values for alert tests: settings aimed at a given support server URL, and
 * a helper that writes a key in the hexadecimal form that CryptoKeyHex holds.
 */
#pragma once

#include <string>

#include "alerts/alert_token.h"
#include "testing/fakes/fake_platform.h"
#include "utils/deployment_settings.h"

namespace qel::testing {

// Shared values of the test deployment.
inline constexpr char kTestPassphrase[] = "Test-Phrase-42";
inline constexpr char kTestValidationValue[] = "6021987745310094";
inline constexpr char kTestAckText[] = "ACK-OK";

// Sets only these four fields and leaves CryptoKeyHex as DeploymentSettings leaves it.
inline DeploymentSettings TestAlertSettings(const std::string& base_url) {
  DeploymentSettings settings;
  settings.SupportServerBaseURL = base_url;
  settings.CryptoPassphrase = kTestPassphrase;
  settings.AlertValidationValue = kTestValidationValue;
  settings.AlertAckText = kTestAckText;
  return settings;
}

// A key's bytes as lower-case hexadecimal, as CryptoKeyHex holds them.
inline std::string KeyHex(const CryptoKey& key) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const auto b : key.bytes()) {
    // Each byte gives two digits, high nibble first; for example 0xA3 becomes "a3".
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

}  // namespace qel::testing
