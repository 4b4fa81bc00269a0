#pragma once

#include <string>

namespace qel {

namespace platform {
class Files;
}

inline constexpr int kDefaultHttpTimeoutMs = 90000;

// The values that belong to a deployment rather than to the program. Hosts,
// e-mail address and phone number have build-time defaults; the alert
// secrets have none and stay empty unless the deployment gives them.
// CryptoPassphrase, AlertValidationValue, AlertAckText and CryptoKeyHex are
// secrets: never print or log them.
struct DeploymentSettings {
  std::string UpdateServerHost;
  std::string WebServerHost;
  std::string SupportServerBaseURL;
  std::string SupportEmailAddress;
  std::string SupportPhoneNumber;
  std::string CryptoPassphrase;
  std::string AlertValidationValue;
  std::string AlertAckText;
  // Path of a PEM file of extra trusted certificate authorities; empty: none.
  std::string CACertificates;
  int HttpTimeoutMs = kDefaultHttpTimeoutMs;
  // 32 hex digits; when given it is the alert key itself.
  std::string CryptoKeyHex;
};

// The settings with only the build-time defaults.
DeploymentSettings DefaultDeploymentSettings();

// Reads `prog_name` + "_Deployment.ini" in `program_folder`, section
// [Deployment], over the defaults. A missing file, or a missing or empty
// key, keeps the default; an HttpTimeoutMs that is not a positive whole
// number keeps 90000. Never raises.
DeploymentSettings LoadDeploymentSettings(platform::Files& files, const std::string& program_folder,
                                          const std::string& prog_name);

}  // namespace qel
