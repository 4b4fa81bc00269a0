// The installer step's wait for Proceed, the product's status texts and
// the dialog's layout around file runs, of TqelVantrellUpdaterDialogForm.
#include <string>

#include "configuration/entries.h"
#include "platform/shell.h"
#include "product/install_settings.h"
#include "product/update_report.h"
#include "product/vantrell_updater_dialog.h"
#include "utils/text_utils.h"

namespace qel {
namespace {

constexpr const char* kProductName = "Vantrell® Express";

// Only a web page is opened for the link: the location comes from the
// update server and must not name a program or file to open.
bool IsWebAddress(const std::string& location) {
  return StartsWithIgnoreCase(location, "http://") || StartsWithIgnoreCase(location, "https://");
}

}  // namespace

bool TqelVantrellUpdaterDialogForm::ExecuteFile(const std::string& aFileName, bool aFromVisual,
                                                bool aWasDownloaded) {
  if (!IsScriptUpdater(aFileName)) {
    return TqelCustUpdaterDialogForm::ExecuteFile(aFileName, aFromVisual, aWasDownloaded);
  }
  FCurrentFileName = aFileName;
  FCurrentFromVisual = aFromVisual;
  FCurrentwasDownloaded = aWasDownloaded;
  FHelpLocation = FServerIniList.Values(configuration::EntryKey(FCurrentFileNumberOfInterest, "HELP_LOCATION"));
  if (!FShowForms) {
    // Nobody can press Proceed or Close: the installer step runs now, and
    // its failures take the same road as those of a pressed Proceed.
    try {
      ProceedBitBtnClick(TSender::kNonVisualRun);
    } catch (const std::exception& error) {
      ApplicationEvents1Exception(error);
    }
    return true;
  }
  // Close was pressed at a pump before this entry: the window is gone, and a
  // wait on it would have nothing to end it. The step ends as Close in the
  // wait ends it.
  if (FStopping) {
    FVTXUpdated = false;
    return true;
  }
  platform::FormModel& form = Form();
  form.SetEnabled("ProceedBitBtn", true);
  SetJobCaption("Ready to update! \r\nPlease click proceed button.");
  if (!FHelpLocation.empty()) {
    ReportStatus("Ready to update Vantrell® Express.  Click Proceed to update", kShown);
    // The upgrade notes can be read before the user decides.
    if (IsWebAddress(FHelpLocation)) form.SetVisible("MoreInfoLabel", true);
  }
  WaitForProceed();
  return true;
}

// Sleeps until an event comes, so that a waiting dialog costs nothing.
// A wait that Close ended installed nothing, so the run must not count as
// updated.
void TqelVantrellUpdaterDialogForm::WaitForProceed() {
  FDecided = false;
  proceed_pressed_ = false;
  while (!FDecided) GetView().WaitAndHandleEvent();
  if (!proceed_pressed_) FVTXUpdated = false;
}

void TqelVantrellUpdaterDialogForm::MoreInfoLabelClick() {
  if (IsWebAddress(FHelpLocation)) GetPlatform().shell.Open(FHelpLocation, "");
}

void TqelVantrellUpdaterDialogForm::MoreInfoLabelMouseEnter() {
  Form().SetFont("MoreInfoLabel", {.bold = false, .underline = true});
}

void TqelVantrellUpdaterDialogForm::MoreInfoLabelMouseLeave() { Form().SetFont("MoreInfoLabel", {}); }

void TqelVantrellUpdaterDialogForm::CloseBtnClick() {
  FDecided = true;
  TqelCustUpdaterDialogForm::CloseBtnClick();
}

std::string TqelVantrellUpdaterDialogForm::GetStatusMessage(int StatusStep, const std::string& aFileName,
                                                            const std::string& aDetail) {
  if (!IsScriptUpdater(aFileName)) {
    return TqelCustUpdaterDialogForm::GetStatusMessage(StatusStep, aFileName, aDetail);
  }
  const std::string product = kProductName;
  switch (StatusStep) {
    case kStepNoNewerVersion:
      return EqualsIgnoreCase(aDetail, "FALSE") ? product + " is up to date."
                                                : product + " update was downloaded earlier but did not finish.";
    case kStepRunning:
      return "Upgrading " + product + "...";
    case kStepRan:
      FUpdateSucceeded = true;
      return product + " is now updated to version " + ServerVersionOfCurrentEntry() + ".";
    case kStepRunFailed: {
      const std::string message = ReadInstallSetting(kInstallerMessage);
      SetJobCaption(ProblemCaption(Settings().SupportEmailAddress));
      return (message.empty() ? "" : message + "\r") + product + " was not updated.";
    }
    case kStepUpdateFailed:
      SetJobCaption(ProblemCaption(Settings().SupportEmailAddress));
      return "Update could not successfully complete. " + product + " was not updated.";
    default:
      return "";
  }
}

std::string TqelVantrellUpdaterDialogForm::GetJobCaption(int, const std::string&, const std::string&) {
  platform::FormModel& form = Form();
  form.SetProgressMax("ProgressBar", 4);
  form.SetProgressMin("ProgressBar", 0);
  // Called twice for every downloaded file: paced like the file loop's other
  // repaints, or a folder of small files pays four repaints for each.
  if (!PumpDue()) return "";
  GetView().Repaint(form, "JobLabel");
  PumpEvents();
  GetView().Repaint(form, "JobLabel");
  return "";
}

void TqelVantrellUpdaterDialogForm::BeforeRunFile(const std::string& aFileName) {
  TqelCustUpdaterDialogForm::BeforeRunFile(aFileName);
  platform::FormModel& form = Form();
  FOldProgressPanelHeight = form.Height("ProgressPanel");
  FOldJobTitlePanelHeight = form.Height("JobTitlePanel");
  form.SetHeight("ProgressPanel", 0);
  form.SetHeight("JobTitlePanel", 0);
  form.SetFormHeight(form.FormHeight() - FOldProgressPanelHeight - FOldJobTitlePanelHeight + 140);
  form.SetEnabled("CloseBtn", false);
  GetView().Repaint(form);
}

void TqelVantrellUpdaterDialogForm::AfterRunFile(const std::string& aFileName) {
  TqelCustUpdaterDialogForm::AfterRunFile(aFileName);
  platform::FormModel& form = Form();
  form.SetHeight("ExternalAppPanel", 0);
  RestoreLayout();
  form.SetEnabled("CloseBtn", true);
  if (form.Visible("MoreInfoLabel")) form.SetEnabled("MoreInfoLabel", true);
  if (FUpdateSucceeded && ReadInstallSetting(kNetworkInstall) == "1") {
    ReportStatus(
        "To complete this update, all workstations need to log out of Vantrell® Express.  Workstations will be "
        "updated when they log in.", kShownBold);
  }
}

// The heights recorded when the dialog was shown and before the last run;
// where nothing was recorded yet, the heights as designed, so that the job
// caption stays readable.
void TqelVantrellUpdaterDialogForm::RestoreLayout() {
  platform::FormModel& form = Form();
  form.SetFormHeight(FOldHeight > 0 ? FOldHeight : form.Description().client_height);
  form.SetHeight("JobTitlePanel", FOldJobTitlePanelHeight > 0 ? FOldJobTitlePanelHeight : designed_job_title_height_);
  form.SetHeight("ProgressPanel", FOldProgressPanelHeight > 0 ? FOldProgressPanelHeight : designed_progress_height_);
}

}  // namespace qel
