// Configuration of TqelVantrellUpdaterDialogForm: creation, showing, the
// preparation of a run, the server location and the installation's files.
#include "product/vantrell_updater_dialog.h"

#include <utility>

#include "configuration/entries.h"
#include "engine/display_name.h"
#include "engine/file_names.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/network_paths.h"
#include "product/install_settings.h"
#include "product/vantrell_updater_form.h"
#include "utils/text_utils.h"

namespace qel {

TqelVantrellUpdaterDialogForm::TqelVantrellUpdaterDialogForm(platform::Platform& platform, platform::View& view,
                                                             DeploymentSettings settings,
                                                             std::vector<std::string> arguments)
    : TqelCustUpdaterDialogForm(platform, view, settings, std::move(arguments), qelVantrellUpdaterDialogForm()),
      alert_context_(platform, std::move(settings)) {
  // The handler names bound here match the event names that the form description gives
  // ProceedTimer and MoreInfoLabel.
  BindProductHandlers();
}

TqelVantrellUpdaterDialogForm::~TqelVantrellUpdaterDialogForm() = default;

void TqelVantrellUpdaterDialogForm::BindProductHandlers() {
  platform::FormModel& form = Form();
  form.Bind("ProceedTimerTimer", [this] { ProceedTimerTimer(); });
  form.Bind("MoreInfoLabelClick", [this] { MoreInfoLabelClick(); });
  form.Bind("MoreInfoLabelMouseEnter", [this] { MoreInfoLabelMouseEnter(); });
  form.Bind("MoreInfoLabelMouseLeave", [this] { MoreInfoLabelMouseLeave(); });
}

void TqelVantrellUpdaterDialogForm::FormCreate() {
  // The engine's creation runs first, so the changes below override its layout.
  TqelCustUpdaterDialogForm::FormCreate();
  platform::FormModel& form = Form();
  ApplyDisplayName(form);
  // The range 0..4 is the same one GetJobCaption sets back.
  form.SetProgressMax("ProgressBar", 4);
  form.SetWordWrap("JobLabel", true);
  form.SetAlign("JobLabel", platform::Align::kClient);
  // The height is grown before it is recorded, so the recorded height includes the extra 20.
  form.SetHeight("JobTitlePanel", form.Height("JobTitlePanel") + 20);
  designed_job_title_height_ = form.Height("JobTitlePanel");
  designed_progress_height_ = form.Height("ProgressPanel");
}

void TqelVantrellUpdaterDialogForm::FormShow() {
  TqelCustUpdaterDialogForm::FormShow();
  // Recorded once the form is shown, so it is the shown height rather than the designed one.
  FOldHeight = Form().FormHeight();
  // The timer is disabled in the form description; enabling it here starts the update 50 ms after
  // the dialog shows.
  Form().SetTimerEnabled("ProceedTimer", true);
}

void TqelVantrellUpdaterDialogForm::InitializeIt() {
  TqelCustUpdaterDialogForm::InitializeIt();
  FUpdateSucceeded = false;
  FWorkingDir = ProgramFolder();
  // A failed change of folder raises at once; the run does not continue in some other current
  // folder.
  if (!GetPlatform().files.SetCurrentDirectory(FWorkingDir)) {
    throw Exception("Unable to set working directory to " + FWorkingDir);
  }
  // A relative path, so it names the Admin folder beside the program folder only while that folder
  // is current.
  FAdminDir = "..\\Admin\\";
}

void TqelVantrellUpdaterDialogForm::Start() {
  TqelCustUpdaterDialogForm::Start();
  // A run without a window has nobody to press Close, so it ends here with the closing report and
  // alert.
  if (!FShowForms) CloseNonVisualRun();
}

void TqelVantrellUpdaterDialogForm::MergeAndSaveLocalIniFile() { TqelCustUpdaterDialogForm::MergeAndSaveLocalIniFile(); }

std::string TqelVantrellUpdaterDialogForm::GetServerPath() {
  std::string path = FParamList.Values("SERVERPATH");
  // The first non-empty source wins: an empty parameter and a local INI value "X" give "X",
  // whatever the server INI says.
  if (path.empty()) path = FLocalIniList.Values("SERVERPATH");
  if (path.empty()) path = FServerIniList.Values("SERVERPATH");
  if (path.empty()) path = GetDefaultServerPath();
  // The scheme is applied after the choice, so every source, the default included, ends with the
  // scheme IsHttpsInstalled selects.
  return ApplyServerScheme(path, IsHttpsInstalled);
}

std::string TqelVantrellUpdaterDialogForm::GetDefaultServerPath() {
  return "http://" + Settings().WebServerHost + "/updates/VantrellExpress/";
}

std::vector<std::string> TqelVantrellUpdaterDialogForm::OwnStateFiles() {
  std::vector<std::string> files = TqelCustUpdaterDialogForm::OwnStateFiles();
  // Appended after the engine's files, keeping their order.
  files.push_back(GetInstallSettingsFileName());
  return files;
}

std::string TqelVantrellUpdaterDialogForm::GetParamsForFileRun(const std::string& aFileName) {
  // The engine's parameters come first and " /s" is always last.
  return TqelCustUpdaterDialogForm::GetParamsForFileRun(aFileName) + " /s";
}

void TqelVantrellUpdaterDialogForm::SetJobCaption(const std::string& Text) {
  Form().SetCaption("JobLabel", Text);
  // Repaints the label right away instead of waiting for the view's next paint.
  GetView().Repaint(Form(), "JobLabel");
}

std::string TqelVantrellUpdaterDialogForm::GetInstallRoot() {
  // Converted to its network form first, so the install root is taken from the network path.
  return InstallRootOf(GetPlatform().network_paths.ToNetworkForm(ProgramFolder()));
}

std::string TqelVantrellUpdaterDialogForm::GetInstallSettingsFileName() {
  return InstallSettingsFileNameOf(GetPlatform().files.ProgramFile());
}

std::string TqelVantrellUpdaterDialogForm::GetInstallerFileName() {
  const std::string target = FServerIniList.Values("FILE1TARGET");
  // An empty FILE1TARGET and a missing key both fall back to the fixed name.
  return target.empty() ? "VTKARUEXP.exe" : target;
}

// A bare or relative name means a file of the program folder (which is
// also the current folder); letter case may differ from the file's.
std::string TqelVantrellUpdaterDialogForm::ProgramFile(const std::string& name) {
  // An absolute name is kept; any other name is appended to the program folder before being
  // resolved.
  return GetPlatform().files.ResolvePath(IsAbsolutePath(name) ? name : ProgramFolder() + name);
}

bool TqelVantrellUpdaterDialogForm::IsScriptUpdater(const std::string& aFileName) const {
  // Letter case is ignored, so an all-lower-case "vantrellexpressscriptupdater.exe" also counts.
  return EqualsIgnoreCase(aFileName, kScriptUpdater);
}

std::string TqelVantrellUpdaterDialogForm::ServerVersionOfCurrentEntry() const {
  // Reads the server INI entry at FCurrentFileNumberOfInterest, so the result follows whichever
  // file the engine is currently handling.
  return configuration::ReadEntry(FServerIniList, FCurrentFileNumberOfInterest).version;
}

}  // namespace qel
