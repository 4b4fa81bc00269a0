/*
 * Loads a deployment's settings from an INI file over build-time defaults. LoadDeploymentSettings
 * first requires the [Deployment] section to be unambiguous. It then overlays each key with
 * ReadInto for strings and ReadPositiveInto for numbers. An absent or empty string, or a number
 * that is not positive, therefore keeps its default. The order matters: the ambiguity check raises
 * before any value is read.
 */
#include "utils/deployment_settings.h"

#include "platform/error.h"
#include "utils/ini_file.h"

namespace qel {
namespace {

constexpr const char* kSection = "Deployment";

// Overwrites `field` only with a value the file really gives.
void ReadInto(IniFile& ini, const char* key, std::string& field) {
  // With an empty default, a key given as an empty value cannot be told apart from a missing key.
  std::string value = ini.ReadString(kSection, key, "");
  if (!value.empty()) field = std::move(value);
}

// Overwrites `field` only with a positive whole number from the file.
void ReadPositiveInto(IniFile& ini, const char* key, int& field) {
  // With 0 as the default, a missing key, an explicit 0 or a negative value all keep the field;
  // for example, HttpTimeoutMs=-5 leaves 90000.
  const int value = ini.ReadInteger(kSection, key, 0);
  if (value > 0) field = value;
}

}  // namespace

DeploymentSettings DefaultDeploymentSettings() {
  DeploymentSettings settings;
  // The QEL_ macros come from the build; the secrets and the numeric fields keep the struct's own
  // initial values.
  settings.UpdateServerHost = QEL_UPDATE_SERVER_HOST;
  settings.WebServerHost = QEL_WEB_SERVER_HOST;
  settings.SupportServerBaseURL = QEL_SUPPORT_SERVER_BASE_URL;
  settings.SupportEmailAddress = QEL_SUPPORT_EMAIL_ADDRESS;
  settings.SupportPhoneNumber = QEL_SUPPORT_PHONE_NUMBER;
  return settings;
}

DeploymentSettings LoadDeploymentSettings(platform::Files& files, const std::string& program_folder,
                                          const std::string& prog_name) {
  std::string folder = program_folder;
  // A separator is added only when one is missing, so "C:\prog\" and "C:\prog" name the same file;
  // an empty folder gives the bare file name.
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  IniFile ini(files, folder + prog_name + "_Deployment.ini");
  // Settings that cannot be read, or that say one thing twice, are not
  // taken for missing ones: the signing key among them would be dropped
  // without a word.
  try {
    ini.RequireUnambiguousSection(kSection);
  } catch (Exception& error) {
    // The message is prefixed in place and the same object is rethrown by reference, so its type
    // is kept.
    error.SetMessage("The deployment settings cannot be used: " + error.Message());
    throw;
  }
  // The defaults are taken only once the check has passed, so a rejected file yields no settings
  // at all.
  DeploymentSettings settings = DefaultDeploymentSettings();
  ReadInto(ini, "UpdateServerHost", settings.UpdateServerHost);
  ReadInto(ini, "WebServerHost", settings.WebServerHost);
  ReadInto(ini, "SupportServerBaseURL", settings.SupportServerBaseURL);
  ReadInto(ini, "SupportEmailAddress", settings.SupportEmailAddress);
  ReadInto(ini, "SupportPhoneNumber", settings.SupportPhoneNumber);
  ReadInto(ini, "CryptoPassphrase", settings.CryptoPassphrase);
  ReadInto(ini, "AlertValidationValue", settings.AlertValidationValue);
  ReadInto(ini, "AlertAckText", settings.AlertAckText);
  ReadInto(ini, "CACertificates", settings.CACertificates);
  ReadInto(ini, "CryptoKeyHex", settings.CryptoKeyHex);
  ReadInto(ini, "UpdateSigningPublicKey", settings.UpdateSigningPublicKey);
  ReadPositiveInto(ini, "HttpTimeoutMs", settings.HttpTimeoutMs);
  ReadPositiveInto(ini, "MaxConfigurationBytes", settings.MaxConfigurationBytes);
  ReadPositiveInto(ini, "MaxReplyBytes", settings.MaxReplyBytes);
  ReadPositiveInto(ini, "RequestDeadlineMs", settings.RequestDeadlineMs);
  ReadPositiveInto(ini, "MinBytesPerSecond", settings.MinBytesPerSecond);
  ReadPositiveInto(ini, "LowSpeedWindowMs", settings.LowSpeedWindowMs);
  ReadPositiveInto(ini, "DownloadAttempts", settings.DownloadAttempts);
  // MaxPatchReferenceBytes follows the same positive-only rule, keeping 1 << 30 otherwise.
  ReadPositiveInto(ini, "MaxPatchReferenceBytes", settings.MaxPatchReferenceBytes);
  return settings;
}

}  // namespace qel
