#pragma once

#include <exception>
#include <string>
#include <vector>

#include "alerts/qel_alert.h"
#include "engine/cust_updater_dialog.h"
#include "platform/local_time.h"
#include "platform/platform.h"
#include "platform/view.h"
#include "utils/deployment_settings.h"
#include "utils/name_value_list.h"

namespace qel {

// The server INI entry of the product's installer step.
inline constexpr char kScriptUpdater[] = "VantrellExpressScriptUpdater.exe";
// The client program, fetched for a network installation.
inline constexpr char kClientProgram[] = "VantrellExpress.exe";

// The updater of Vantrell® Express: the engine's dialog made into a small
// progress dialog that starts the update by itself 50 ms after it is shown,
// records the installation in its settings file, holds the installer step
// (the script updater) until the user presses Proceed, asks for contact
// details, uploads the new version state to the support server and reports
// every run with one alert.
//
// Lifecycle as the engine's dialog: construct, CreateForm(), Start(),
// DestroyForm(). `platform` and `view` must outlive the dialog. The alert
// key is derived from `settings` when the dialog is made.
//
// Runs without a window (the local INI's CONSOLE, or no display) carry out
// the installer step as soon as it is reached, without the contact prompt,
// and end with the same closing report and alert as a visual run.
class TqelVantrellUpdaterDialogForm : public TqelCustUpdaterDialogForm {
 public:
  // Who started ProceedBitBtnClick: the start timer (no sender), the
  // Proceed button, or a run without a window reaching the installer step.
  enum class TSender { kNone, kProceedBitBtn, kNonVisualRun };

  TqelVantrellUpdaterDialogForm(platform::Platform& platform, platform::View& view, DeploymentSettings settings,
                                std::vector<std::string> arguments);
  ~TqelVantrellUpdaterDialogForm() override;

  // --- Overrides of the engine's operations ---

  // The script updater (name ignoring case) enables Proceed and waits,
  // sleeping, until Proceed or Close ends the wait, then returns true; a
  // run without a window carries out the installer step at once instead.
  // Other files run at once.
  bool ExecuteFile(const std::string& aFileName, bool aFromVisual, bool aWasDownloaded) override;
  // " /s" for every file.
  std::string GetParamsForFileRun(const std::string& aFileName) override;
  // SERVERPATH of the run parameters, else of the local INI, else of the
  // server INI, else GetDefaultServerPath; lower-cased, scheme by
  // IsHttpsInstalled, blanks kept.
  std::string GetServerPath() override;
  // Gives the dialog its layout back after a run and enables Close; on a
  // network installation whose installer step succeeded, tells the user
  // that workstations update when they log in.
  void AfterRunFile(const std::string& aFileName) override;
  // Shrinks the dialog to its progress strip while a file runs and
  // disables Close.
  void BeforeRunFile(const std::string& aFileName) override;
  // The product's texts for the script updater's steps; the engine's for
  // every other file.
  std::string GetStatusMessage(int StatusStep, const std::string& aFileName, const std::string& aDetail) override;
  // Sets the progress range back to 0..4, repaints the job caption and
  // handles pending events. Returns "".
  std::string GetJobCaption(int StatusStep, const std::string& aFileName, const std::string& aDetail) override;
  // The update decision for the script updater and the client program;
  // the engine's for other files.
  int CompareFileVersions(const TFileVerRec& aServerVersion, const TFileVerRec& aLocalVersion,
                          const std::string& aFileName) override;
  // The engine's preparation, then the working folder: the program folder
  // becomes the current folder. Raises "Unable to set working directory to
  // <folder>" when the system refuses.
  void InitializeIt() override;
  // ProgName unchanged while the updater-starter check passes, otherwise
  // "qelUpdateStarterNew".
  std::string GetServerIniName() override;
  // "http://" + WebServerHost + "/updates/VantrellExpress/".
  std::string GetDefaultServerPath() override;
  // The engine's, and the installation settings file.
  std::vector<std::string> OwnStateFiles() override;
  // The engine's Start; a run without a window then ends with the closing
  // report and alert.
  void Start() override;
  // Prepares the product (server INI, installation settings) while the
  // updater-starter check passes, runs the engine's update and Finish, and
  // sets the outcome caption; failures are reported and alerted, not
  // raised. However the engine's update ended, the dialog afterwards has
  // its full layout and Close enabled.
  void UpdateNow() override;
  // Only the two "not yet updated" lines when the updater-starter check
  // failed; the product's UpdateNow finishes the engine's part itself.
  void Finish() override;
  void MergeAndSaveLocalIniFile() override;
  // Sets the job caption, then runs the engine's file loop.
  void DownloadAndRunFiles() override;

  // --- Event handlers ---
  void FormCreate() override;
  void FormShow() override;
  // The Proceed button.
  void ProceedBitBtnClick() override;
  // The timer-started update (kNone), or the installer step (otherwise).
  // Ends by sending the run's alert unless one was delivered; after the
  // timer-started update, the alert carries the previous version and local
  // number as the installation settings hold them then.
  void ProceedBitBtnClick(TSender Sender);
  void CloseBtnClick() override;
  // Restores the dialog, shows the error's caption, alerts, then the
  // engine's handler. Must be called from inside the catch block of E.
  void ApplicationEvents1Exception(const std::exception& E) override;
  void ProceedTimerTimer();
  void MoreInfoLabelClick();
  void MoreInfoLabelMouseEnter();
  void MoreInfoLabelMouseLeave();

  // --- Product operations ---

  void SetJobCaption(const std::string& Text);
  // The program folder in its network form without its first "Updates"
  // component, ending with a delimiter.
  std::string GetInstallRoot();
  // The running program's path with its extension replaced by (or, without
  // one, followed by) "Params.ini".
  std::string GetInstallSettingsFileName();
  // FILE1TARGET of the server INI, else "VTKARUEXP.exe".
  std::string GetInstallerFileName();

  // Key of section "Settings" of the installation settings file; "" when
  // the updater-starter check failed or the key or file is missing.
  std::string ReadInstallSetting(const std::string& Key);
  // Records the installation; see WriteInstallSettingsFile for the keys and
  // the error "LocalNumber not found in existing Admin\Client\install.ini".
  void WriteInstallSettings(const std::string& FileName);
  // "0.0.0.0" for a missing file; a bare name is a file of the program folder.
  std::string GetFileVersionText(const std::string& FileName);
  // The file's modification time, or the zero date-time.
  platform::LocalTime GetFileTimestamp(const std::string& FileName);

  // True when the product may be updated: the updater starter beside the
  // program is at least 2.2.2.5, or the system has no elevation prompts.
  // Answered once per run; an error of the elevation check passes through
  // and leaves the check unanswered.
  bool CheckUpdaterStarter();

  // Asks for the contact details (filled from, and on OK written to, the
  // installation's contact file). True when confirmed. Never raises.
  bool PromptContactDetails();

  // The text of versions, banner and log sent with every alert.
  std::string BuildUpdateReport(const std::string& PastVer, const std::string& LocalNum, const std::string& Extra);
  // The version string `Key` of a file's version information; "" when the
  // file lacks the key. Raises when the file has no version information.
  std::string GetVersionInfoString(const std::string& FileName, const std::string& Key);
  // The job caption for an error, or for none.
  std::string ClassifyUpdateError(const std::exception* E);

  // --- Properties ---
  const std::string& AdminDir() const { return FAdminDir; }
  void SetAdminDir(const std::string& Value) { FAdminDir = Value; }
  const std::string& WorkingDir() const { return FWorkingDir; }
  void SetWorkingDir(const std::string& Value) { FWorkingDir = Value; }
  bool Alerted() const { return FAlerted; }
  void SetAlerted(bool Value) { FAlerted = Value; }

 protected:
  int FOldHeight = 0;
  int FOldProgressPanelHeight = 0;
  int FOldJobTitlePanelHeight = 0;
  bool FUpdateSucceeded = false;
  std::string FCurrentFileName;
  bool FCurrentFromVisual = false;
  bool FCurrentwasDownloaded = false;
  std::string FHelpLocation;
  bool FDecided = false;
  bool FCheckedUpdateStarter = false;
  bool FUpdateStarterOK = false;
  std::string FContactName;
  std::string FEmail;
  std::string FAdminDir;
  std::string FWorkingDir;
  bool FAlerted = false;

 private:
  void BindProductHandlers();
  bool IsScriptUpdater(const std::string& aFileName) const;
  std::string ServerVersionOfCurrentEntry() const;
  std::string ProgramFile(const std::string& name);
  int CompareScriptUpdater();
  int CompareClientProgram(const TFileVerRec& aServerVersion);
  void WaitForProceed();
  void RestoreLayout();
  bool RunInstallerStep(TSender Sender, const std::string& PastVer, std::string& LocalNum);
  void UploadStatus(const std::string& ServerVersion, const std::string& PastVer, const std::string& LocalNum);
  void SendClosingAlert(const std::string& PastVer, std::string LocalNum, bool RunOK, NameValueList& Reply);
  void HandleProceedError(const std::exception& E, const std::string& PastVer, NameValueList& Reply);
  bool PrepareProduct();
  void ShowOutcome();
  void SendRunAlert(const std::string& Banner, const std::string& SubCode);
  void ShowFailure(const std::exception& E);
  void LoadStoredContactDetails();
  void CloseNonVisualRun();
  // The closing alert of a run without a window (see update_flow.cc).
  void DeliverClosingAlert(const std::string& PastVer, const std::string& LocalNum, bool RunOK);

  AlertContext alert_context_;
  // A run without a window tries its closing alert once, at the installer
  // step or at its end.
  bool closing_alert_tried_ = false;
  // Heights of the strips as FormCreate left them.
  int designed_job_title_height_ = 0;
  int designed_progress_height_ = 0;
  // The installer step began during the current wait for Proceed.
  bool proceed_pressed_ = false;
};

}  // namespace qel
