// The product's update flow, its failure handling and alerts, and the
// update report, of TqelVantrellUpdaterDialogForm.
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/version_resources.h"
#include "product/install_settings.h"
#include "product/update_report.h"
#include "product/vantrell_updater_dialog.h"
#include "utils/text_utils.h"

namespace qel {
namespace {

constexpr const char* kCheckingCaption = "Checking update status of\r\nVantrell® Express...";

// A value of the report that cannot be read keeps its default (False,
// "(unavailable)" or the zero date-time): the report is sent regardless.
template <typename Read>
void ReadReportValue(const Read& read) {
  try {
    read();
  } catch (const std::exception&) {
  }
}

}  // namespace

void TqelVantrellUpdaterDialogForm::UpdateNow() {
  if (CheckUpdaterStarter() && !PrepareProduct()) return;
  TqelCustUpdaterDialogForm::UpdateNow();
  TqelCustUpdaterDialogForm::Finish();
  // An error that left a file's run skipped the restoring of the dialog:
  // whatever way the update ended, the caption shows and Close works.
  RestoreLayout();
  Form().SetEnabled("CloseBtn", true);
  ShowOutcome();
  Form().SetEnabled("ProceedBitBtn", false);
}

// The server INI and the installation settings; false, with the failure
// shown and alerted, when either cannot be had.
bool TqelVantrellUpdaterDialogForm::PrepareProduct() {
  try {
    DownloadAndLoadServerIni();
    WriteInstallSettings(GetInstallSettingsFileName());
    return true;
  } catch (const std::exception& error) {
    SetJobCaption(ClassifyUpdateError(&error));
    try {
      ReportStatus(std::string("Error: ") + error.what(), kErrorLine);
    } catch (const std::exception&) {
      // The caption already tells the user.
    }
    Form().SetEnabled("ProceedBitBtn", false);
    GetView().Repaint(Form(), "JobLabel");
    GetView().ProcessPendingEvents();
    if (!FAlerted) {
      try {
        SendRunAlert(PreparationFailureBanner(error.what()), "FAILURE");
      } catch (const std::exception&) {
        // Undelivered; a later place of the run may try again.
      }
    }
    SetErrorUpdating(true);
    return false;
  }
}

void TqelVantrellUpdaterDialogForm::ShowOutcome() {
  if (FUpdateStatus == kStepNoNewerVersion) {
    SetJobCaption("Your version is up to date.\r\nNo Update is needed at this time.");
  } else if (FUpdateStatus == kStepRunFailed || FErrorUpdating) {
    SetJobCaption(ProblemCaption(Settings().SupportEmailAddress));
    if (!FAlerted) {
      try {
        SendRunAlert(kUpdateFailureBanner, "FAILURE");
      } catch (const std::exception&) {
        // Undelivered; a later place of the run may try again.
      }
    }
  } else if (FVTXUpdated) {
    // A run that Close ended before the installer step installed nothing:
    // nothing may say it was updated.
    SetJobCaption("Vantrell® Express was updated!\r\nYou may now close this window.");
  }
}

void TqelVantrellUpdaterDialogForm::Finish() {
  if (CheckUpdaterStarter()) return;
  ReportStatus(
      "Vantrell® Express is not yet updated. To complete an Vantrell® Express update, you must run this process "
      "again by doing the following:", kErrorLine);
  ReportStatus("1) Open Vantrell® Express. 2) Click on Help | Check for Internet Updates | Check for Newer "
               "Vantrell® Express.", kShownRed);
}

void TqelVantrellUpdaterDialogForm::DownloadAndRunFiles() {
  SetJobCaption(kCheckingCaption);
  TqelCustUpdaterDialogForm::DownloadAndRunFiles();
}

void TqelVantrellUpdaterDialogForm::ApplicationEvents1Exception(const std::exception& E) {
  ShowFailure(E);
  TqelCustUpdaterDialogForm::ApplicationEvents1Exception(E);
}

// The dialog back in its normal layout with the error's caption, Close
// enabled, and the run's alert unless one was delivered.
void TqelVantrellUpdaterDialogForm::ShowFailure(const std::exception& E) {
  AfterRunFile("");
  SetJobCaption(ClassifyUpdateError(&E));
  platform::FormModel& form = Form();
  form.SetProgressPosition("ProgressBar", form.ProgressMax("ProgressBar"));
  try {
    ReportStatus(std::string("Error: ") + E.what(), kErrorLine);
  } catch (const std::exception&) {
    // The caption already tells the user.
  }
  form.SetEnabled("ProceedBitBtn", false);
  form.SetEnabled("CloseBtn", true);
  GetView().Repaint(form, "JobLabel");
  GetView().ProcessPendingEvents();
  if (!FAlerted) {
    try {
      SendRunAlert(UnhandledExceptionBanner(E.what()), "FAILURE");
    } catch (const std::exception&) {
      // Undelivered; nothing more can be done about it.
    }
  }
}

// The timer-started handler's closing step, for a run without a window.
void TqelVantrellUpdaterDialogForm::CloseNonVisualRun() {
  if (closing_alert_tried_) return;
  DeliverClosingAlert(ReadInstallSetting(kOldFileVersion), ReadInstallSetting(kLocalNum), false);
}

// Nobody sees a run without a window fail over its alert: whether the alert
// got through is not the update's outcome. It is tried twice; one that does
// not get through is logged and said on standard error, and the run's
// status stays what the update made it.
void TqelVantrellUpdaterDialogForm::DeliverClosingAlert(const std::string& PastVer, const std::string& LocalNum,
                                                        bool RunOK) {
  closing_alert_tried_ = true;
  NameValueList reply;
  std::string undelivered;
  for (int attempt = 0; attempt < 2 && !FAlerted; ++attempt) {
    try {
      SendClosingAlert(PastVer, LocalNum, RunOK, reply);
    } catch (const std::exception& error) {
      undelivered = error.what();
      WriteToLog(FqelLogFileName, "Exception:  " + undelivered);
    }
  }
  if (!FAlerted) AddNotice("The run's alert could not be delivered to the support server: " + undelivered);
}

void TqelVantrellUpdaterDialogForm::SendRunAlert(const std::string& Banner, const std::string& SubCode) {
  const std::string local_number = PaddedLocalNumber(ReadInstallSetting(kLocalNum));
  const std::string report = BuildUpdateReport(ReadInstallSetting(kOldFileVersion), local_number, Banner);
  NameValueList reply;
  SendSupportAlert(alert_context_, "VT EXPRESS", local_number, "KARU", "WEB_UPDATER", SubCode, report, &reply);
  FAlerted = true;
}

std::string TqelVantrellUpdaterDialogForm::BuildUpdateReport(const std::string& PastVer, const std::string& LocalNum,
                                                             const std::string& Extra) {
  platform::Platform& platform = GetPlatform();
  UpdateReportHeader header;
  header.past_version = PastVer;
  header.local_number = LocalNum;
  const std::string root = GetInstallRoot();
  auto file_in_installation = [&](const std::string& name) { return InstallationFile(platform.files, root, name); };
  auto companion = [this](const std::string& name, CompanionFile& file) {
    file.version = GetFileVersionText(name);
    file.time = GetFileTimestamp(name);
  };
  ReadReportValue([&] {
    const std::string installer = file_in_installation("Admin\\" + GetInstallerFileName());
    header.xe10 = EqualsIgnoreCase(GetVersionInfoString(installer, "SpecialBuild"), "Updater");
  });
  ReadReportValue([&] { companion("qelupdaterstarter.exe", header.updater_starter); });
  // The updater's own file is the running program.
  ReadReportValue([&] { companion(platform.files.ProgramFile(), header.updater); });
  ReadReportValue([&] {
    companion(file_in_installation("Admin\\vercheck.exe"), header.vercheck);
    if (header.vercheck.time == platform::kZeroDateTime) {
      companion(file_in_installation("App\\vercheck.exe"), header.vercheck);
    }
  });
  ReadReportValue([&] { header.installation_id = InstallationId(); });
  header.held_back = HeldBackLines();
  header.current_version = ServerVersionOfCurrentEntry();
  const std::string log = FLogStrings ? FLogStrings->Text() : "";
  return FormatUpdateReport(platform.clock, header, Extra, log);
}

std::string TqelVantrellUpdaterDialogForm::GetVersionInfoString(const std::string& FileName, const std::string& Key) {
  return GetPlatform().versions.ReadVersionString(ProgramFile(FileName), Key);
}

std::string TqelVantrellUpdaterDialogForm::ClassifyUpdateError(const std::exception* E) {
  return ClassifyUpdateErrorText(E, Settings().SupportEmailAddress);
}

}  // namespace qel
