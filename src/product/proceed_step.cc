// The start timer, the Proceed step with the installer's run and the
// status upload, and the alert that ends the step, of
// TqelVantrellUpdaterDialogForm.
#include <string>

#include "platform/error.h"
#include "platform/shell.h"
#include "product/install_settings.h"
#include "product/status_upload.h"
#include "product/update_report.h"
#include "product/vantrell_updater_dialog.h"

namespace qel {
namespace {

// Inside a catch block: raises the error being handled again with the
// communication message around its text.
[[noreturn]] void RethrowAsCommunicationError(const std::string& support_phone) {
  try {
    throw;
  } catch (Exception& error) {
    error.SetMessage(CommunicationMessage(support_phone, error.Message()));
    throw;
  } catch (const std::exception& error) {
    throw Exception(CommunicationMessage(support_phone, error.what()));
  }
}

}  // namespace

void TqelVantrellUpdaterDialogForm::ProceedTimerTimer() {
  Form().SetTimerEnabled("ProceedTimer", false);
  ProceedBitBtnClick(TSender::kNone);
}

void TqelVantrellUpdaterDialogForm::ProceedBitBtnClick() { ProceedBitBtnClick(TSender::kProceedBitBtn); }

void TqelVantrellUpdaterDialogForm::ProceedBitBtnClick(TSender Sender) {
  std::string past_version = ReadInstallSetting(kOldFileVersion);
  std::string local_number = ReadInstallSetting(kLocalNum);
  NameValueList reply;
  try {
    Form().SetEnabled("ProceedBitBtn", false);
    bool run_ok = false;
    if (Sender == TSender::kNone) {
      TqelCustUpdaterDialogForm::ProceedBitBtnClick();
      // Read once the update has written the installation settings, so that
      // a first run reports the installation's values, as a run without a
      // window does.
      past_version = ReadInstallSetting(kOldFileVersion);
      local_number = ReadInstallSetting(kLocalNum);
    } else {
      run_ok = RunInstallerStep(Sender, past_version, local_number);
    }
    if (Sender == TSender::kNonVisualRun) {
      DeliverClosingAlert(past_version, local_number, run_ok);
    } else {
      SendClosingAlert(past_version, local_number, run_ok, reply);
    }
  } catch (const std::exception& error) {
    HandleProceedError(error, past_version, reply);
  }
}

bool TqelVantrellUpdaterDialogForm::RunInstallerStep(TSender Sender, const std::string& PastVer,
                                                     std::string& LocalNum) {
  proceed_pressed_ = true;
  if (Sender == TSender::kProceedBitBtn) {
    PromptContactDetails();
  } else {
    LoadStoredContactDetails();
  }
  platform::FormModel& form = Form();
  if (form.Visible("MoreInfoLabel")) form.SetVisible("MoreInfoLabel", false);
  const bool is_script = FCurrentFileName.find(kScriptUpdater) != std::string::npos;
  if (is_script) LocalNum = PaddedLocalNumber(LocalNum);
  const bool run_ok = RunFile(FCurrentFileName, FCurrentFromVisual, FCurrentwasDownloaded);
  if (run_ok && is_script) {
    const std::string server_version = ServerVersionOfCurrentEntry();
    platform::Platform& platform = GetPlatform();
    const std::string installer = InstallationFile(platform.files, GetInstallRoot(), "Admin\\" + GetInstallerFileName());
    if (VersionTextOf(platform.files, platform.versions, installer) != server_version) {
      // The installation did not take the new version: the script updater
      // starts again where the user sees it, and is not waited for.
      GetRunOwnerHandle();
      OpenEntryFile(FCurrentFileName);
    }
    UploadStatus(server_version, PastVer, LocalNum);
  }
  FDecided = true;
  SetJobCaption("Checking update status of\r\nVantrell® Express...");
  return run_ok;
}

void TqelVantrellUpdaterDialogForm::UploadStatus(const std::string& ServerVersion, const std::string& PastVer,
                                                 const std::string& LocalNum) {
  const std::string body = StatusUploadBody({ServerVersion, PastVer, LocalNum, FContactName, FEmail});
  bool received = false;
  try {
    received = PostStatusUpload(GetPlatform(), Settings(), body);
  } catch (const std::exception&) {
    RethrowAsCommunicationError(Settings().SupportPhoneNumber);
  }
  if (received) ReportStatus("Uploaded current version status.", kShown);
}

void TqelVantrellUpdaterDialogForm::SendClosingAlert(const std::string& PastVer, std::string LocalNum, bool RunOK,
                                                     NameValueList& Reply) {
  try {
    LocalNum = PaddedLocalNumber(LocalNum);
    const std::string report = BuildUpdateReport(PastVer, LocalNum, "");
    const bool success = RunOK || report.find("VTX UPDATED") != std::string::npos;
    if (!FAlerted) {
      SendSupportAlert(alert_context_, "VT EXPRESS", LocalNum, "KARU", "WEB_UPDATER", success ? "SUCCESS" : "FAILURE",
                       report, &Reply);
    }
    FAlerted = true;
  } catch (const std::exception&) {
    RethrowAsCommunicationError(Settings().SupportPhoneNumber);
  }
}

// A failed step ends with a failure alert; the user is left with a dialog
// that can be closed, which also ends the wait for Proceed.
void TqelVantrellUpdaterDialogForm::HandleProceedError(const std::exception& E, const std::string& PastVer,
                                                       NameValueList& Reply) {
  const std::string local_number = PaddedLocalNumber(ReadInstallSetting(kLocalNum));
  const std::string report = BuildUpdateReport(PastVer, local_number, ExceptionBanner(E.what()));
  if (!FAlerted) {
    SendSupportAlert(alert_context_, "VT EXPRESS", local_number, "KARU", "WEB_UPDATER", "FAILURE", report, &Reply);
  }
  FAlerted = true;
  GetJobCaption(kStepRunFailed, "", "");
  SetErrorUpdating(true);
  RestoreLayout();
  Form().SetEnabled("CloseBtn", true);
}

}  // namespace qel
