#pragma once

#include <string>
#include <utility>
#include <vector>

#include "testing/support_server/support_server.h"

namespace qel::demo {

// The companion programs of the build and the versions stamped into them.
inline constexpr char kInstalledVersion[] = QEL_DEMO_INSTALLED_VERSION;
inline constexpr char kOfferedVersion[] = QEL_DEMO_OFFERED_VERSION;
inline constexpr char kStarterVersion[] = QEL_DEMO_STARTER_VERSION;
inline constexpr char kOfferedStarterVersion[] = QEL_DEMO_OFFERED_STARTER_VERSION;
inline constexpr char kBuiltProgram[] = QEL_PROGRAM_PATH;

// The installation's file names, as the updater knows them.
inline constexpr char kProgramName[] = "VantrellExpressUpdater";
inline constexpr char kViewModule[] = QEL_VIEW_MODULE_NAME;
inline constexpr char kScriptUpdater[] = "VantrellExpressScriptUpdater.exe";
inline constexpr char kStarter[] = "qelUpdaterStarter.exe";
inline constexpr char kInstaller[] = "VTKARUEXP.exe";
// Where the update server offers the product, under its base URL. The
// program lowers the case of the whole server path it resolves (the
// maker's server ignores case), but asks the default location as written.
inline constexpr char kServerFolder[] = "/updates/VantrellExpress/";
inline constexpr char kLowerCaseServerFolder[] = "/updates/vantrellexpress/";

// The companion programs that an installation and its offer are made of,
// built for one system.
struct CompanionPrograms {
  std::string installer;       // stamped with the installed version
  std::string starter;         // the starter an installation has
  std::string new_starter;     // the newer starter on offer
  std::string script_updater;  // stamped with the offered version
};
// This build's companions.
CompanionPrograms BuiltCompanions();

// The values of the program's deployment settings file.
struct DeploymentValues {
  std::string web_server_host;     // "127.0.0.1:<port>"
  std::string update_server_host;  // "127.0.0.1:<port>"
  std::string support_server_base_url;
  std::string ca_certificates;  // empty: no extra trusted authority
  int http_timeout_ms = 0;      // 0: left out (the program's default)
  // The bounds on what servers send; each left out when 0.
  int max_configuration_bytes = 0;
  int max_reply_bytes = 0;
  int request_deadline_ms = 0;
  int min_bytes_per_second = 0;
  int low_speed_window_ms = 0;
  // The key that signs the update server's configuration (the Base64 of
  // its 32 raw bytes); empty: updates are not signed.
  std::string update_signing_public_key;
  // Secrets shared with the support server; never print them.
  std::string crypto_passphrase;
  std::string alert_validation_value;
  std::string alert_ack_text;
};

// Fresh random secrets in `values`: a passphrase of 14 printable
// characters, a validation value of 16 digits and an acknowledgement text
// of 6 letters, as a real deployment has them.
void MakeSecrets(DeploymentValues& values);
// The support server's side of the same secrets.
testing::SupportServerSecrets SupportSecretsFor(const DeploymentValues& values);

// Points the deployment's update and web server hosts at
// 127.0.0.1:`update_server_port` and its support server at
// `support_server_base_url`.
void UseLocalServers(DeploymentValues& values, int update_server_port, const std::string& support_server_base_url);

// An installation of the product laid out in a folder for a run of the
// updater:
//   <root>/Updates/VantrellExpressUpdater            a copy of the program,
//                                                    with its extension if any
//   <root>/Updates/VantrellExpressUpdaterView.so     and of its windows' module,
//                                                    when one lies beside it
//   <root>/Updates/VantrellExpressUpdater_Deployment.ini
//   <root>/Updates/qelUpdaterStarter.exe             the starter (2.2.2.5)
//   <root>/Admin/Client/install.ini                  [Settings] LocalNumber
//   <root>/Admin/VTKARUEXP.exe                       the installed version
// Raises std::runtime_error when a file cannot be written.
class DemoInstallation {
 public:
  DemoInstallation(std::string root, const DeploymentValues& deployment, int local_number,
                   const std::string& program_file = kBuiltProgram,
                   const CompanionPrograms& companions = BuiltCompanions());

  const std::string& root() const { return root_; }
  std::string Updates(const std::string& name = "") const { return root_ + "/Updates/" + name; }
  std::string Admin(const std::string& name = "") const { return root_ + "/Admin/" + name; }
  std::string Program() const { return Updates(program_name_); }
  std::string LocalIni() const { return Updates(std::string(kProgramName) + "_Local.ini"); }
  std::string InstallSettings() const { return Updates(std::string(kProgramName) + "Params.ini"); }
  std::string Log() const { return Updates(std::string(kProgramName) + ".log"); }

  void WriteDeployment(const DeploymentValues& deployment) const;
  // The local INI's lines, each ended by CR LF.
  void WriteLocalIni(const std::vector<std::string>& lines) const;
  // The three library files whose presence switches the program to https.
  void AddTlsLibraryFiles() const;

 private:
  std::string root_;
  std::string program_name_;
};

// One file entry of a server configuration.
struct OfferedFile {
  std::string name;     // FILEnNAME
  std::string source;   // the file copied to the server; empty: not copied
  std::string version;  // FILEnVERSION; empty: left out
  // Further FILEn keys in order, e.g. {"EXECUTE", "NEVER"}, {"WAIT", "60000"}.
  std::vector<std::pair<std::string, std::string>> keys;
};

// What the update server offers in one folder.
struct Offer {
  std::vector<OfferedFile> files;
  // Lines before the entries (SERVERPATH=..., CONSOLE=...).
  std::vector<std::string> extra_lines;
  bool marker = true;  // the FOUNDIT line
};

// How long the program waits for the demo's script updater (FILEnWAIT).
inline constexpr char kScriptUpdaterWaitMs[] = "60000";

// The demo's offer: a newer updater starter (downloaded, never run) and a
// newer script updater (run and waited for; it installs the new version and
// reports success with the code 300).
// `help_location` empty leaves FILE1HELP_LOCATION out.
Offer StandardOffer(const std::string& help_location = "", const CompanionPrograms& companions = BuiltCompanions());

// The server configuration's text (CR LF lines).
std::string ServerIniText(const Offer& offer);

// Writes the configuration as `folder`/VantrellExpressUpdater.ini and
// copies every entry's source file into `folder`, creating it.
void Publish(const Offer& offer, const std::string& folder);

// Publishes `offer` at the default location under `server_root`, the
// folder that a case-sensitive static server serves: in
// updates/vantrellexpress/, with updates/VantrellExpress as a link to it,
// so both spellings reach the same files.
void PublishAtDefaultLocation(const Offer& offer, const std::string& server_root);

}  // namespace qel::demo
