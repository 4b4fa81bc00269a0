/*
 * Drives one run of the updater behind its dialog. The constructor binds the form's named events
 * to member handlers and hands the verifier callbacks that fetch signatures and write to the log.
 * Start initialises, then either shows the form and runs its message loop, or prepares without a
 * window and calls UpdateNow directly. UpdateNow runs the phases in a fixed order (server INI,
 * files, Finish), checking the stop flag between them and reporting any exception. The scratch
 * journal records each scratch file before it is made, so RemoveLeftovers and FormDestroy can
 * delete what a run left.
 */
#include "engine/cust_updater_dialog.h"

#include <utility>

#include "configuration/program_files.h"
#include "engine/cust_updater_form.h"
#include "engine/file_names.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace qel {
namespace {

// Marks the extent of UpdateNow.
class UpdateRunning {
 public:
  // Saves the flag's earlier value and restores it on destruction, on a return or an exception
  // alike.
  explicit UpdateRunning(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~UpdateRunning() { flag_ = was_; }
  UpdateRunning(const UpdateRunning&) = delete;
  UpdateRunning& operator=(const UpdateRunning&) = delete;

 private:
  bool& flag_;
  bool was_;
};

}  // namespace

// Delegates with the default form description; the other constructor lets a caller supply its own
// form.
TqelCustUpdaterDialogForm::TqelCustUpdaterDialogForm(platform::Platform& platform, platform::View& view,
                                                     DeploymentSettings settings,
                                                     std::vector<std::string> arguments)
    : TqelCustUpdaterDialogForm(platform, view, std::move(settings), std::move(arguments),
                                qelCustUpdaterDialogForm()) {}

// verifier_ reads settings_, not the moved-from parameter, which requires settings_ to be declared
// before verifier_.
TqelCustUpdaterDialogForm::TqelCustUpdaterDialogForm(platform::Platform& platform, platform::View& view,
                                                     DeploymentSettings settings,
                                                     std::vector<std::string> arguments,
                                                     platform::FormDescription form)
    : platform_(platform),
      view_(view),
      settings_(std::move(settings)),
      verifier_(settings_.UpdateSigningPublicKey, platform.files, platform.clock,
                [this](const std::string& url, const std::string& path) { return FetchSignature(url, path); },
                [this](const std::string& line) { WriteToLog(FqelLogFileName, line); }),
      arguments_(std::move(arguments)),
      program_folder_(ProgramFolderOf(platform.files.ProgramFile())),
      scratch_journal_(platform.files, program_folder_,
                       configuration::ScratchJournalName(ProgNameOf(platform.files.ProgramFile()))),
      form_(std::move(form)) {
  // Known from the start, so that the program's own files are before the
  // run has read its parameters.
  FProgName = ProgNameOf(platform.files.ProgramFile());
  // Each handler captures this, so the form must not fire events after this object is gone.
  BindHandlers();
  view_.SetExceptionHook([this](const std::exception& error) { ApplicationEvents1Exception(error); });
}

// Clears the hook so the view cannot call into a destroyed object.
TqelCustUpdaterDialogForm::~TqelCustUpdaterDialogForm() { view_.SetExceptionHook({}); }

void TqelCustUpdaterDialogForm::BindHandlers() {
  form_.Bind("FormCreate", [this] { FormCreate(); });
  form_.Bind("FormDestroy", [this] { FormDestroy(); });
  form_.Bind("FormShow", [this] { FormShow(); });
  form_.Bind("StopBitBtnClick", [this] { StopBitBtnClick(); });
  form_.Bind("ProceedBitBtnClick", [this] { ProceedBitBtnClick(); });
  form_.Bind("CloseBtnClick", [this] { CloseBtnClick(); });
}

// First deletes what earlier runs recorded in the journal, then has the files layer clear
// abandoned temporaries of the state files, by bare file name.
void TqelCustUpdaterDialogForm::RemoveLeftovers() {
  scratch_journal_.RemoveRecorded();
  std::vector<std::string> names;
  for (const std::string& path : OwnStateFiles()) names.push_back(FileNameOf(path));
  platform_.files.RemoveAbandonedTemporaries(program_folder_, names);
}

void TqelCustUpdaterDialogForm::CreateForm() { form_.Fire(platform::Event::kCreate); }

void TqelCustUpdaterDialogForm::DestroyForm() {
  // Makes destruction fire only once, however often DestroyForm is called.
  if (destroyed_) return;
  destroyed_ = true;
  form_.Fire(platform::Event::kDestroy);
}

void TqelCustUpdaterDialogForm::FormCreate() {
  // Seeds the names of the scratch copies of the server INI.
  random_.seed(platform_.clock.TickCount());
  FParamList.Clear();
  FLocalIniList.Clear();
  FServerIniList.Clear();
  // The progress callback captures this, so the downloader is reset in FormDestroy before this
  // object goes.
  FHTTPFileDownloader = std::make_unique<TqelHTTPFileDownloader>(platform_);
  FHTTPFileDownloader->SetOnDownloadProgress(
      [this](TqelHTTPFileDownloader& sender, std::int32_t total, std::int32_t received) {
        DoDownloadProgress(sender, total, received);
      });
  IsHttpsInstalled = CheckHttpsInstalled();
}

void TqelCustUpdaterDialogForm::FormDestroy() {
  // The run's scratch files are gone; so goes their record, lest a file
  // that someone gives one of those names later be taken for a leftover.
  scratch_journal_.RemoveRecorded();
  // Closing the form reports the outcome and saves the local INI (when no error was met) even when
  // the run never reached Finish.
  Finish();
  FHTTPFileDownloader.reset();
  FParamList.Clear();
  FLocalIniList.Clear();
  FServerIniList.Clear();
}

void TqelCustUpdaterDialogForm::FormShow() { ReportStatus("Connecting to update server...", kShown); }

void TqelCustUpdaterDialogForm::Start() {
  try {
    InitializeIt();
    if (FShowForms) {
      view_.SetShowMainForm(true);
      view_.Show(form_);
      VisualUpdatePrepare();
      // Preparation may already have asked to stop, in which case no message loop is entered.
      if (FStopping) return;
      view_.RunMessageLoop(form_);
    } else {
      NonVisualUpdatePrepare();
      UpdateNow();
    }
  } catch (const std::exception& error) {
    // Logs the exception before rethrowing it, so it reaches the log even when the caller ends the
    // program.
    WriteToLog(FqelLogFileName, std::string("Exception:  ") + error.what());
    throw;
  }
}

void TqelCustUpdaterDialogForm::UpdateNow() {
  // A stop request takes effect between the phases.
  auto stop_requested = [this] {
    if (!FStopping) return false;
    WriteToLog(FqelLogFileName, "Stopping update");
    return true;
  };
  // Holds update_running_ set for the whole call, the catch included, so ProceedBitBtnClick
  // refuses to start a nested update.
  const UpdateRunning running(update_running_);
  try {
    if (stop_requested()) return;
    DownloadAndLoadServerIni();
    if (stop_requested()) return;
    DownloadAndRunFiles();
    if (stop_requested()) return;
    Finish();
  } catch (const std::exception& error) {
    // Errors from any phase are reported here and not passed to Start's caller.
    ReportUpdateError(error);
  }
}

void TqelCustUpdaterDialogForm::Finish() {
  if (FVTXUpdated) {
    ReportStatus(GetStatusMessage(kStepUpdated, "", ""), kShownBold);
  } else {
    ReportStatus(GetStatusMessage(kStepNotUpdated, "", ""), kShownBold);
  }
  // The local INI is merged and saved only when no phase set FErrorUpdating.
  if (!FErrorUpdating) MergeAndSaveLocalIniFile();
}

void TqelCustUpdaterDialogForm::SetErrorUpdating(bool Value) { FErrorUpdating = Value; }

void TqelCustUpdaterDialogForm::ProceedBitBtnClick() {
  // Pressed while an update pumps events: starting another one inside it
  // would nest a download in the running download's progress event.
  if (update_running_) return;
  // After a stop, Proceed resets the step to ready so the update starts again from its first
  // phase.
  if (FStopping) SetCurrentStep(kStepReadyToUpdate);
  SetStopping(false);
  if (FCurrentStep == kStepReadyToUpdate) UpdateNow();
}

void TqelCustUpdaterDialogForm::StopBitBtnClick() { SetStopping(true); }

void TqelCustUpdaterDialogForm::CloseBtnClick() {
  // The stop is set before closing, so an update still running stops at its next phase boundary.
  SetStopping(true);
  view_.Close(form_);
}

}  // namespace qel
