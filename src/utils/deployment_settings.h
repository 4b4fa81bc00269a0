#pragma once

#include <string>

namespace qel {

namespace platform {
class Files;
}

inline constexpr int kDefaultHttpTimeoutMs = 90000;
inline constexpr int kDefaultMaxConfigurationBytes = 1 << 20;
inline constexpr int kDefaultMaxReplyBytes = 1 << 20;
inline constexpr int kDefaultRequestDeadlineMs = 60000;
inline constexpr int kDefaultMinBytesPerSecond = 1024;
inline constexpr int kDefaultLowSpeedWindowMs = 30000;
inline constexpr int kDefaultDownloadAttempts = 3;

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
  // Bounds that keep a server from filling the disk or memory, or holding
  // a run: the server configuration's size, the size of the support
  // server's reply to an alert or status upload, the whole time of those
  // three requests, and the speed below which a listed file's download
  // (which has no size bound) is given up.
  int MaxConfigurationBytes = kDefaultMaxConfigurationBytes;
  int MaxReplyBytes = kDefaultMaxReplyBytes;
  int RequestDeadlineMs = kDefaultRequestDeadlineMs;
  int MinBytesPerSecond = kDefaultMinBytesPerSecond;
  int LowSpeedWindowMs = kDefaultLowSpeedWindowMs;
  // Tries in all of a listed file's transfer that ends early, each later
  // one continuing from the bytes already held; 1: no second try.
  int DownloadAttempts = kDefaultDownloadAttempts;
  // The Ed25519 public key that signs the update server's configuration,
  // as the Base64 of its 32 raw bytes. Empty: updates are not signed.
  std::string UpdateSigningPublicKey;
  // The largest earlier file (and new file) that a binary patch is applied
  // to; a larger one is fetched whole. Applying holds the earlier file and
  // up to a window of the new one in memory. Like the bounds, a value that
  // is not a positive whole number keeps the default, 1 GiB.
  int MaxPatchReferenceBytes = 1 << 30;
};

// The settings with only the build-time defaults.
DeploymentSettings DefaultDeploymentSettings();

// Reads `prog_name` + "_Deployment.ini" in `program_folder`, section
// [Deployment], over the defaults. A missing file, or a missing or empty
// key, keeps the default; so does a value of HttpTimeoutMs or of a bound
// (MaxConfigurationBytes, MaxReplyBytes, RequestDeadlineMs,
// MinBytesPerSecond, LowSpeedWindowMs) or of DownloadAttempts that is not a
// positive whole number.
// Raises qel::Exception "The deployment settings cannot be used: <why>"
// when the file exists but cannot be read, or when [Deployment] stands in
// it twice or names a key twice.
DeploymentSettings LoadDeploymentSettings(platform::Files& files, const std::string& program_folder,
                                          const std::string& prog_name);

}  // namespace qel
