/*
 * Lays out a test installation of the updater on disk and builds the update server's offer. The
 * constructor copies the program, its optional view module, the starter and the installer, and
 * writes the deployment and install INI files. An Offer turns into server INI text through
 * ServerIniText, and Publish writes that text beside copies of the offered files.
 * PublishAtDefaultLocation also adds a folder link so that the lower-case and mixed-case paths
 * reach the same files. Every INI text is written as CR LF lines.
 */
#include "testing/demo/demo_installation.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "testing/files/whole_file.h"

namespace qel::demo {
namespace fs = std::filesystem;

namespace {

// Creates the target's folders first so a fresh root works; only the copy's error is checked.
// Overwriting lets a second installation in the same root replace the files.
void CopyProgram(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::create_directories(fs::path(to).parent_path(), error);
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  if (error) throw std::runtime_error("Cannot copy " + from + " to " + to + ": " + error.message());
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  // Every line, the last one included, ends with CR LF.
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

CompanionPrograms BuiltCompanions() {
  // The paths come from build-defined macros, in the order installer, starter, new starter, script
  // updater.
  return {QEL_DEMO_INSTALLER_PATH, QEL_DEMO_STARTER_PATH, QEL_DEMO_STARTER_NEW_PATH, QEL_DEMO_SCRIPT_UPDATER_PATH};
}

DemoInstallation::DemoInstallation(std::string root, const DeploymentValues& deployment, int local_number,
                                   const std::string& program_file, const CompanionPrograms& companions)
    : root_(std::move(root)), program_name_(kProgramName + fs::path(program_file).extension().string()) {
  CopyProgram(program_file, Program());
  const std::string module = (fs::path(program_file).parent_path() / kViewModule).string();
  // The view module is copied only when it lies beside the program file.
  if (fs::exists(module)) CopyProgram(module, Updates(kViewModule));
  // This runs after the program copy, which has already created the Updates folder.
  WriteDeployment(deployment);
  CopyProgram(companions.starter, Updates(kStarter));
  // A local_number of 7 writes "[Settings]\r\nLocalNumber=7\r\n".
  files::WriteTextFile(Admin("Client/install.ini"), Lines({"[Settings]", "LocalNumber=" + std::to_string(local_number)}));
  CopyProgram(companions.installer, Admin(kInstaller));
}

void DemoInstallation::WriteDeployment(const DeploymentValues& deployment) const {
  // These six keys are always written, even when their values are empty.
  std::vector<std::string> lines = {
      "[Deployment]",
      "UpdateServerHost=" + deployment.update_server_host,
      "WebServerHost=" + deployment.web_server_host,
      "SupportServerBaseURL=" + deployment.support_server_base_url,
      "CryptoPassphrase=" + deployment.crypto_passphrase,
      "AlertValidationValue=" + deployment.alert_validation_value,
      "AlertAckText=" + deployment.alert_ack_text,
  };
  if (!deployment.ca_certificates.empty()) lines.push_back("CACertificates=" + deployment.ca_certificates);
  if (!deployment.update_signing_public_key.empty()) {
    lines.push_back("UpdateSigningPublicKey=" + deployment.update_signing_public_key);
  }
  if (deployment.http_timeout_ms > 0) lines.push_back("HttpTimeoutMs=" + std::to_string(deployment.http_timeout_ms));
  const std::pair<const char*, int> bounds[] = {
      {"MaxConfigurationBytes", deployment.max_configuration_bytes},
      {"MaxReplyBytes", deployment.max_reply_bytes},
      {"RequestDeadlineMs", deployment.request_deadline_ms},
      {"MinBytesPerSecond", deployment.min_bytes_per_second},
      {"LowSpeedWindowMs", deployment.low_speed_window_ms},
  };
  // Keys follow the array's order, and values of zero or less are left out.
  for (const auto& [key, value] : bounds) {
    if (value > 0) lines.push_back(std::string(key) + "=" + std::to_string(value));
  }
  files::WriteTextFile(Updates(std::string(kProgramName) + "_Deployment.ini"), Lines(lines));
  // The file holds secrets.
  fs::permissions(Updates(std::string(kProgramName) + "_Deployment.ini"), fs::perms::owner_read | fs::perms::owner_write);
}

void DemoInstallation::WriteLocalIni(const std::vector<std::string>& lines) const {
  files::WriteTextFile(LocalIni(), Lines(lines));
}

void DemoInstallation::AddTlsLibraryFiles() const {
  for (const char* name : {"libeay32.dll", "ssleay32.dll", "msvcr120.dll"}) files::WriteTextFile(Updates(name), "");
}

Offer StandardOffer(const std::string& help_location, const CompanionPrograms& companions) {
  Offer offer;
  // FILE0 is the starter, marked never to run.
  offer.files.push_back({kStarter, companions.new_starter, kOfferedStarterVersion, {{"EXECUTE", "NEVER"}}});
  // Waited for, so that the installed version is checked once the
  // installer has finished; it reports its success code (300) as its exit
  // code, or on Linux through the exit-code file.
  OfferedFile script{kScriptUpdater, companions.script_updater, kOfferedVersion,
                     {{"TARGET", kInstaller}, {"WAIT", kScriptUpdaterWaitMs}}};
  // HELP_LOCATION is appended after TARGET and WAIT, so it is written last among FILE1's keys.
  if (!help_location.empty()) script.keys.emplace_back("HELP_LOCATION", help_location);
  offer.files.push_back(script);
  return offer;
}

std::string ServerIniText(const Offer& offer) {
  std::vector<std::string> lines = {"[VantrellExpress]"};
  // With marker false the FOUNDIT line is left out.
  if (offer.marker) lines.push_back("FOUNDIT=1");
  lines.insert(lines.end(), offer.extra_lines.begin(), offer.extra_lines.end());
  // FILECOUNT follows the extra lines, and entries are numbered from 0: StandardOffer yields
  // FILE1NAME, FILE1VERSION, FILE1TARGET and FILE1WAIT=60000 for the script updater.
  lines.push_back("FILECOUNT=" + std::to_string(offer.files.size()));
  for (std::size_t n = 0; n < offer.files.size(); ++n) {
    const OfferedFile& file = offer.files[n];
    const std::string prefix = "FILE" + std::to_string(n);
    lines.push_back(prefix + "NAME=" + file.name);
    if (!file.version.empty()) lines.push_back(prefix + "VERSION=" + file.version);
    for (const auto& [key, value] : file.keys) lines.push_back(prefix + key + "=" + value);
  }
  return Lines(lines);
}

void Publish(const Offer& offer, const std::string& folder) {
  files::WriteTextFile(folder + "/" + kProgramName + ".ini", ServerIniText(offer));
  for (const OfferedFile& file : offer.files) {
    // An entry with an empty source appears only in the INI text.
    if (!file.source.empty()) CopyProgram(file.source, folder + "/" + file.name);
  }
}

void UseLocalServers(DeploymentValues& values, int update_server_port, const std::string& support_server_base_url) {
  // Both hosts point at the same local port.
  values.web_server_host = "127.0.0.1:" + std::to_string(update_server_port);
  values.update_server_host = values.web_server_host;
  values.support_server_base_url = support_server_base_url;
}

void PublishAtDefaultLocation(const Offer& offer, const std::string& server_root) {
  // The files live in the lower-case folder, and the mixed-case name is only a link to it.
  Publish(offer, server_root + kLowerCaseServerFolder);
  const fs::path link = server_root + "/updates/VantrellExpress";
  std::error_code error;
  // The relative target resolves inside updates/. A link left by an earlier publish in the same
  // root is kept, so publishing twice works.
  if (!fs::is_symlink(link, error)) fs::create_directory_symlink("vantrellexpress", link, error);
  // A failed link creation is reported with the link's path.
  if (error) throw std::runtime_error("Cannot link " + link.string() + ": " + error.message());
}

}  // namespace qel::demo
