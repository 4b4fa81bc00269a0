// Run parameters, the local INI and the log of TqelCustUpdaterDialogForm.
#include "engine/cust_updater_dialog.h"

#include <openssl/rand.h>

#include <array>
#include <string_view>

#include "configuration/rollout.h"
#include "engine/file_names.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "utils/text_utils.h"

namespace qel {

void TqelCustUpdaterDialogForm::InitializeIt() {
  // The program name is set first, because the log and local INI paths below are built from it.
  FProgName = ProgNameOf(platform_.files.ProgramFile());
  FqelLogFileName = program_folder_ + FProgName + ".log";
  FLogStrings = std::make_unique<NameValueList>();
  FParamList.Clear();
  for (const std::string& argument : arguments_) FParamList.Add(argument);
  // DEBUG and VISUALDEBUG take effect only as arguments of their own.
  FDebug = FParamList.IndexOf("DEBUG") >= 0;
  FVisualDebug = FParamList.IndexOf("VISUALDEBUG") >= 0;
  ReportStatus("Loaded Params as " + FParamList.Text());

  const std::string local_ini = program_folder_ + FProgName + "_Local.ini";
  // Without a local INI the list is not loaded, and the run goes on with what it holds.
  if (platform_.files.FileExists(local_ini)) {
    FLocalIniList.LoadFromFile(platform_.files, local_ini);
    ReportStatus("Loaded inifile from " + local_ini + " as " + FLocalIniList.Text());
  } else {
    ReportStatus("No inifile at" + local_ini + " as " + FLocalIniList.Text());
  }
  // Any CONSOLE line in the local INI turns the window off, whatever its value.
  FShowForms = FLocalIniList.IndexOfName("CONSOLE") < 0;
  if (FShowForms && !view_.HasDisplay()) FallBackToRunningNonVisually();
  // The run starts at the ready step with updating allowed.
  SetCurrentStep(kStepReadyToUpdate);
  FContinueUpdating = true;
}

// Without a display no window can be shown, and a visual run would wait for
// a Proceed that nobody can press.
void TqelCustUpdaterDialogForm::FallBackToRunningNonVisually() {
  FShowForms = false;
  view_.ShowMessage(FProgName + ": no display is available; running without a window.");
}

void TqelCustUpdaterDialogForm::WriteToLog(const std::string& FileName, const std::string& Line) {
  // Every line is collected for the run once the list exists; the log file gets the line only
  // under DEBUG, stamped with the local date and time, and VISUALDEBUG also shows it.
  if (FLogStrings) FLogStrings->Add(Line);
  if (FDebug) {
    const platform::LocalTime now = platform_.clock.Now();
    platform_.files.Append(FileName, platform_.clock.FormatShortDate(now) + " " +
                                         platform_.clock.FormatLongTime(now) + ":  " + Line + "\r\n");
  }
  if (FVisualDebug) view_.ShowMessage(Line);
}

void TqelCustUpdaterDialogForm::MergeAndSaveLocalIniFile() {
  // A SERVERPATH from the default location is not kept, so the local INI keeps the location it had
  // before.
  if (!FUsingDefaultLocation) MergeServerValue("SERVERPATH");
  MergeServerValue("CONSOLE");
  // The path is built from the trimmed program name, the same name the server INI is fetched
  // under.
  FLocalIniList.SaveToFile(platform_.files, program_folder_ + GetServerIniName() + "_Local.ini");
}

void TqelCustUpdaterDialogForm::MergeServerValue(const std::string& Key) {
  // With no server INI loaded, nothing is merged.
  if (FServerIniList.Count() == 0) return;
  const std::string server_value = FServerIniList.Values(Key);
  // An empty server value never overwrites a local one, and an equal one is not rewritten.
  if (!server_value.empty() && server_value != FLocalIniList.Values(Key)) SetLocalIniValue(Key, server_value);
}

void TqelCustUpdaterDialogForm::SetLocalIniValue(const std::string& Key, const std::string& Value) {
  FLocalIniList.SetValueAsLastLine(Key, Value);
}

void TqelCustUpdaterDialogForm::SetLocalIniValueAtOnce(const std::string& Key, const std::string& Value) {
  SetLocalIniValue(Key, Value);
  // The key changes both in memory and, at once, in the file on disk.
  StoreLocalIniLine(program_folder_ + GetServerIniName() + "_Local.ini", Key, Value);
}

// The file on disk gets the one line at once, beside the run's list: what a
// run must not forget when it fails or is killed before its end.
void TqelCustUpdaterDialogForm::StoreLocalIniLine(const std::string& path, const std::string& Key,
                                                  const std::string& Value) {
  NameValueList stored;
  // The file's current lines are reloaded, so only this key changes in it; the run's other values
  // reach the file only at the end-of-run save.
  if (platform_.files.FileExists(path)) stored.LoadFromFile(platform_.files, path);
  stored.SetValueAsLastLine(Key, Value);
  stored.SaveToFile(platform_.files, path);
}

std::string TqelCustUpdaterDialogForm::GetServerIniName() { return TrimControl(FProgName); }

// The identity is made once per installation and then cached for the rest of the run.
const std::string& TqelCustUpdaterDialogForm::InstallationId() {
  if (!installation_id_.empty()) return installation_id_;
  const std::string kept = FLocalIniList.Values(configuration::kInstallationIdKey);
  // A valid kept identity is used in lower case; a missing or malformed one is replaced.
  if (configuration::IsInstallationId(kept)) {
    installation_id_ = ToLowerAscii(kept);
    return installation_id_;
  }
  std::array<unsigned char, configuration::kInstallationIdBytes> bytes{};
  // RAND_bytes returns 1 on success; without random bits no identity is made.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw Exception("No identity could be made for this installation: the system gave no random bits.");
  }
  const std::string id = configuration::InstallationIdText(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // The identity is stored at once, so a run that fails later still leaves the same identity for
  // the next run.
  SetLocalIniValueAtOnce(configuration::kInstallationIdKey, id);
  installation_id_ = id;
  ReportStatus(kept.empty() ? "Made the installation identity " + id
                            : "Replaced the malformed installation identity \"" + kept + "\" with " + id);
  return installation_id_;
}

}  // namespace qel
