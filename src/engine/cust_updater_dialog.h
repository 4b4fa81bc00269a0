#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "configuration/entries.h"
#include "configuration/patch_offers.h"
#include "configuration/signed_rules.h"
#include "engine/resumed_download.h"
#include "engine/scratch_journal.h"
#include "engine/signed_update_verifier.h"
#include "engine/status_messages.h"
#include "platform/error.h"
#include "platform/form.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "platform/view.h"
#include "transport/http_file_downloader.h"
#include "utils/deployment_settings.h"
#include "utils/file_version.h"
#include "utils/name_value_list.h"

namespace qel {

// The generic updater dialog: one object carries a whole update run. It
// reads the run parameters and the local INI beside the program, fetches the
// server INI, downloads and runs the files it lists, and reports status and
// failures in its form. A product derives from it and overrides the
// virtual operations; the engine always calls them through dynamic
// dispatch.
//
// Every file the dialog reads, writes, downloads or runs lies in the
// program folder (the folder of Files::ProgramFile()).
//
// Lifecycle: construct, CreateForm() (runs FormCreate), Start(), and
// DestroyForm() (runs FormDestroy, which calls Finish once more) before the
// object is destroyed. The dialog registers ApplicationEvents1Exception as
// the view's exception hook for its lifetime. `platform` and `view` must
// outlive the dialog.
//
// Event handlers are virtual member functions bound by name to the form
// model at construction, so a derived dialog replaces a handler by
// overriding it, and adds handlers of its own by binding further names.
class TqelCustUpdaterDialogForm {
 public:
  TqelCustUpdaterDialogForm(platform::Platform& platform, platform::View& view,
                            DeploymentSettings settings, std::vector<std::string> arguments);
  virtual ~TqelCustUpdaterDialogForm();
  TqelCustUpdaterDialogForm(const TqelCustUpdaterDialogForm&) = delete;
  TqelCustUpdaterDialogForm& operator=(const TqelCustUpdaterDialogForm&) = delete;

  // Fires the form's creation event (FormCreate).
  void CreateForm();
  // Fires the form's destruction event (FormDestroy) the first time it is
  // called; later calls do nothing. Errors of the handler pass through.
  void DestroyForm();

  // --- The virtual operations, in the order of the contract ---

  // Runs a file the loop decided to run; base: RunFile.
  virtual bool ExecuteFile(const std::string& aFileName, bool aFromVisual, bool aWasDownloaded);
  // Runs program folder + aFileName: with FILEkWAIT (k the entry being
  // processed) of 1 or more as a waited process (success: exit code 260 to
  // 65999), otherwise through the shell's "open" (success when the shell
  // accepts it). Reports steps 5 and 6 or 8, records FILEkRAN=TRUE on
  // success, sets FUpdateStatus to 8 on failure. Raises, without reporting
  // or AfterRunFile, the shell's error text, or the process runner's start
  // and time-out errors.
  virtual bool RunFile(const std::string& aFileName, bool aFromVisual, bool aWasDownloaded);
  // Appended to the command line without a separator; base: empty.
  virtual std::string GetParamsForFileRun(const std::string& aFileName);
  // The run parameter SERVERPATH, else the server INI's, else the local
  // INI's, else GetDefaultServerPath; trimmed of blanks and control
  // characters, lower-cased, scheme by IsHttpsInstalled.
  virtual std::string GetServerPath();
  // The window that owns what the shell opens; base: none (0).
  virtual std::uintptr_t GetRunOwnerHandle();
  virtual void AfterRunFile(const std::string& aFileName);
  virtual void BeforeRunFile(const std::string& aFileName);
  // The text of a status step (see BaseStatusMessage); raises the
  // "Programming error" error for an unknown step.
  virtual std::string GetStatusMessage(int StatusStep, const std::string& aFileName, const std::string& aDetail);
  // Called after the lines of steps 1, 2, 4, 5, 6 and 8; base: empty.
  virtual std::string GetJobCaption(int StatusStep, const std::string& aFileName, const std::string& aDetail);
  // cfvDownload when the server's version is strictly newer than the local
  // one, otherwise cfvNoNewer. An entry without a version (empty
  // VersionStr and no parts) is fetched when the file is missing locally
  // and otherwise counts as up to date. A newer release that the entry's
  // roll-out holds back (HeldBackByRollout) counts as not newer, with
  // cfvDoNotRun added when there is no local copy to run.
  virtual int CompareFileVersions(const TFileVerRec& aServerVersion, const TFileVerRec& aLocalVersion,
                                  const std::string& aFileName);
  // Prepares a run: program name, log file, parameters, local INI, mode.
  // Raises when the local INI exists but cannot be read, or when the log
  // file cannot be written under DEBUG.
  virtual void InitializeIt();
  // Called before the server INI is fetched again from the default location.
  virtual void BeforeDefaultLocation();
  // The server INI's base name; base: ProgName without surrounding blanks.
  virtual std::string GetServerIniName();
  // "https://" + UpdateServerHost + "/updates/VantrellExpress/".
  virtual std::string GetDefaultServerPath();
  // The full paths of the files the program keeps its own state in, which
  // no server INI entry may name, under any spelling of the same file; base:
  // the local INIs (ProgName and GetServerIniName), the deployment
  // settings, the log, the lock file and the scratch journal.
  virtual std::vector<std::string> OwnStateFiles();
  virtual void SetErrorUpdating(bool Value);
  // InitializeIt, then the visual run (show, message loop) or the
  // non-visual one (UpdateNow). An error is logged as "Exception:  " +
  // message and raised again.
  virtual void Start();
  // Server INI, file loop, Finish, returning early at a stop request
  // between the phases. Errors of the phases are reported and do not leave.
  // While it runs, Proceed is ignored.
  virtual void UpdateNow();
  // Reports "VTX UPDATED" or "VTX NOT UPDATED", then saves the local INI
  // unless the update failed (a save error is raised).
  virtual void Finish();
  // Merges SERVERPATH (unless the server INI came from the default
  // location) and CONSOLE from the server INI, and saves the local INI
  // atomically as GetServerIniName + "_Local.ini".
  virtual void MergeAndSaveLocalIniFile();
  // The file loop over the server INI's entries. Raises "Problem with
  // configuration file.  No files in Server Ini File Count." (no FILECOUNT),
  // "Problem with configuration file.  No filename in Server Ini File
  // Count." (an entry without a name), "Problem with configuration file.
  // Unsafe file name in Server Ini: <name>" (a name that IsPermittedEntryName
  // refuses, or another name of one of OwnStateFiles), "'<text>' is not a
  // valid integer value" (FILECOUNT).
  virtual void DownloadAndRunFiles();

  // --- Other operations ---

  // Removes what an interrupted run left in the program folder: the scratch
  // files its journal names, and the temporaries of interrupted saves of
  // OwnStateFiles. Only for the holder of the folder's lock.
  void RemoveLeftovers();

  // Adds a status line: shown in the status display when Look is visual
  // and the form is shown (bold and red switch the display's current
  // attributes on, and they stay on), always logged. A red line is also
  // kept in ErrorLines(). An empty text does nothing.
  void ReportStatus(const std::string& Stat, StatusLook Look = kLogOnly);
  // Fetches the server INI into FServerIniList; true when a valid one (with
  // "FOUNDIT", and when updates are signed, with a signature that verifies
  // and rules that hold) was loaded. Retries once at the default location
  // when the file is refused; raises when that one is refused too, and
  // passes the download step's errors through.
  bool DownloadAndLoadServerIni();
  // Downloads SourceFile (a full URL) through the scratch file "Temp" onto
  // program folder + TargetFile, reported under TargetFileAlias (empty:
  // TargetFile). True when the downloader reported success. An error is
  // raised again with its message prefixed by ProgName + " is having
  // trouble communicating with the update web site at " + server path ...
  // The download replaces the target in one step, under the target's
  // existing name in any letter case; when it cannot be placed there the
  // step raises "Cannot replace <target>: <reason>" in the same form and
  // nothing is reported downloaded.
  bool DownloadFile(const std::string& SourceFile, const std::string& TargetFile,
                    const std::string& TargetFileAlias);
  // The downloader's progress event: progress bar, the size line once per
  // new total, repaint and pump; cancels the download at a stop request.
  // Does nothing in a non-visual run.
  void DoDownloadProgress(TqelHTTPFileDownloader& Sender, std::int32_t total_bytes, std::int32_t bytes_received);
  // Adds Line to the log list, to the log file FileName under DEBUG (raises
  // when it cannot be written) and to a message box under VISUALDEBUG.
  void WriteToLog(const std::string& FileName, const std::string& Line);
  // Copies a non-empty server INI value into the local INI when it differs.
  void MergeServerValue(const std::string& Key);
  // Removes the first local INI line named Key and appends Key=Value.
  void SetLocalIniValue(const std::string& Key, const std::string& Value);
  // SetLocalIniValue, and the same change to the local INI file that the
  // run's values are saved to (GetServerIniName + "_Local.ini"), saved
  // atomically at once. Raises when the file cannot be read or written.
  void SetLocalIniValueAtOnce(const std::string& Key, const std::string& Value);
  // True when the three TLS library files lie in the program folder.
  bool CheckHttpsInstalled();
  void ScrollStatusToEnd();
  void VisualUpdatePrepare() {}
  void NonVisualUpdatePrepare() {}

  // The run's current step: kStepReadyToUpdate until the loop runs a file,
  // kStepRunningFiles after; Proceed starts an update only in the first.
  enum CurrentStep : int { kStepReadyToUpdate = 1, kStepRunningFiles = 2 };
  void SetCurrentStep(int Value) { FCurrentStep = Value; }
  void SetStopping(bool Value) { FStopping = Value; }
  void SetContinueUpdating(bool Value) { FContinueUpdating = Value; }

  // --- Event handlers ---
  virtual void FormCreate();
  virtual void FormDestroy();
  virtual void FormShow();
  virtual void StopBitBtnClick();
  virtual void ProceedBitBtnClick();
  virtual void CloseBtnClick();
  // For an error that escaped an event handler. Must be called from inside
  // the catch block of E: in a non-visual run it raises E again (`throw;`).
  virtual void ApplicationEvents1Exception(const std::exception& E);

  // --- Properties ---
  bool Debug() const { return FDebug; }
  TqelHTTPFileDownloader* HTTPFileDownloader() { return FHTTPFileDownloader.get(); }
  bool ShowForms() const { return FShowForms; }
  bool VisualDebug() const { return FVisualDebug; }
  NameValueList& ParamList() { return FParamList; }
  NameValueList& LocalIniList() { return FLocalIniList; }
  NameValueList& ServerIniList() { return FServerIniList; }
  const std::string& ProgName() const { return FProgName; }
  void SetProgName(const std::string& Value) { FProgName = Value; }
  // Null before InitializeIt.
  NameValueList* LogStrings() { return FLogStrings.get(); }
  void SetLogStrings(std::unique_ptr<NameValueList> Value) { FLogStrings = std::move(Value); }
  int UpdateStatus() const { return FUpdateStatus; }
  void SetUpdateStatus(int Value) { FUpdateStatus = Value; }
  // Whether the run ended on an error: the update failed, or any step of it
  // reported a red line (a listed file that ran and failed, among others),
  // whatever later entries left in FUpdateStatus.
  bool EndedOnError() const { return FErrorUpdating || !error_lines_.empty(); }
  // The run's error lines in order, as the dialog shows them: every red
  // status line and the update error's line.
  const std::vector<std::string>& ErrorLines() const { return error_lines_; }
  // Lines for the user of a run without a window that do not make the run
  // fail (an alert that could not be delivered), in order.
  const std::vector<std::string>& Notices() const { return notices_; }
  // The installation's identity for phased roll-outs: the local INI's
  // INSTALLATIONID, in lower case. When it is missing or malformed, the
  // first call makes one from 128 random bits and records it in the local
  // INI file at once (SetLocalIniValueAtOnce), so that a run that fails
  // later keeps it. Raises when no random bits can be had or the file
  // cannot be written.
  const std::string& InstallationId();
  // The run's lines for releases that a roll-out held back from this
  // installation, in order.
  const std::vector<std::string>& HeldBackLines() const { return held_back_lines_; }

  // The TLS library files lie beside the program (set by FormCreate).
  bool IsHttpsInstalled = false;

  // The dialog's form; views render it and tests inspect it.
  platform::FormModel& Form() { return form_; }

 protected:
  // For a derived dialog with its own form, derived from
  // qelCustUpdaterDialogForm().
  TqelCustUpdaterDialogForm(platform::Platform& platform, platform::View& view, DeploymentSettings settings,
                            std::vector<std::string> arguments, platform::FormDescription form);

  platform::Platform& GetPlatform() { return platform_; }
  // Adds a line to Notices().
  void AddNotice(const std::string& line) { notices_.push_back(line); }
  // Opens program folder + `file_name`, the file of the entry being
  // processed, through the shell without parameters. A signed update pins
  // and verifies it first, as RunFile does (raising the same verification
  // failure), and opens the pinned file.
  platform::ShellResult OpenEntryFile(const std::string& file_name);
  platform::View& GetView() { return view_; }
  const DeploymentSettings& Settings() const { return settings_; }
  // The folder of the program's own file, ending with "/".
  const std::string& ProgramFolder() const { return program_folder_; }
  // Whether the dialog is due a repaint and a pump of its events while an
  // update works: the first time, then once kPumpIntervalMs have passed
  // since the last.
  bool PumpDue() const;
  // Handles pending events and notes the time, for PumpDue.
  void PumpEvents();
  // For a CompareFileVersions that found the entry being processed
  // (FCurrentFileNumberOfInterest, named aFileName) newer than the
  // installation's copy: true when the entry's FILE<n>ROLLOUT holds the
  // release back from this installation (its bucket is at or above the
  // percentage, or the value is no percentage); the comparison then treats
  // the entry as not newer. A held-back release gets a shown line that
  // says so, kept in HeldBackLines().
  bool HeldBackByRollout(const std::string& aFileName);

  std::int32_t FOldProgMaxToSend = 0;
  bool FVisualDebug = false;
  bool FShowForms = false;
  NameValueList FParamList;
  NameValueList FLocalIniList;
  NameValueList FServerIniList;
  std::unique_ptr<TqelHTTPFileDownloader> FHTTPFileDownloader;
  std::string FqelLogFileName;
  std::string FProgName;
  int FCurrentStep = 0;
  bool FStopping = false;
  std::string FCurrentFileOfInterest;
  bool FContinueUpdating = false;
  bool FErrorUpdating = false;
  bool FUsingDefaultLocation = false;
  std::unique_ptr<NameValueList> FLogStrings;
  bool FVTXUpdated = false;
  int FUpdateStatus = 0;
  bool FDebug = false;
  int FCurrentFileNumberOfInterest = 0;

 private:
  void BindHandlers();
  void ReportUpdateError(const std::exception& E);
  void ShowErrorInStatusDisplay(const std::string& message);
  void RestoreStatusAttributes();
  void ProcessEntry(int n);
  // Raises the loop's error for an entry without a name or with a name it
  // may not give.
  void CheckEntryFileName(const std::string& file);
  TFileVerRec LocalVersion(const std::string& file_name);
  void DownloadEntry(int n, const std::string& file_name);
  void RunEntry(const configuration::Entry& entry, bool downloaded);
  bool RunThroughShell(const std::string& path, const std::string& params, platform::PinnedFile* image);
  bool RunAndWait(const std::string& path, const std::string& params, int wait_ms, platform::PinnedFile* image);
  // Loads the downloaded server INI at `path` (fetched from `source`) into
  // FServerIniList, or says why it is refused: without the marker, and
  // when updates are signed, for a signature (fetched into
  // `signature_path`) that does not verify or a rule it breaks; a refused
  // signed INI is not loaded. Empty when accepted.
  std::string ServerIniRefusal(const std::string& path, const std::string& source,
                               const std::string& signature_path);
  // Signed updates: the verifier's checks, wired to the run.
  bool UpdatesSigned() const { return verifier_.Enabled(); }
  void NoteRefusal(const std::string& source, const std::string& refusal);
  SignedUpdateVerifier::KeptVersion KeptManifestVersion() const;
  // The verifier's fetch: the signature file, quietly (a log line only).
  bool FetchSignature(const std::string& url, const std::string& path);
  void RememberManifestVersion(std::int32_t version);
  // What entry n's file must be; raises kFailedVerification + name when its
  // entry does not say.
  configuration::ExpectedFile ExpectedEntryFile(int n, const std::string& file_name);
  // Raises kFailedVerification + name, after a log line that says why,
  // unless `file` has the expected size and digest.
  void VerifyFileContent(platform::InputFile& file, const std::string& file_name,
                         const configuration::ExpectedFile& expected);
  // Verifies the file just placed under `file_name`; deletes it and raises
  // as VerifyFileContent does when it is not the expected file.
  void VerifyPlacedFile(const std::string& file_name, const configuration::ExpectedFile& expected);
  [[noreturn]] void FailVerification(const std::string& file_name, const std::string& why);
  // Entry n's file in the program folder, verified and held for its run.
  std::unique_ptr<platform::PinnedFile> PinVerifiedEntryFile(int n, const std::string& file_name);
  bool DownloadFile(const std::string& SourceFile, const std::string& TargetFile, const std::string& TargetFileAlias,
                    const configuration::ExpectedFile* expected, const ListedDownload* listed = nullptr);
  // `listed`: a listed file's transfer, which further tries and later runs
  // continue (see resumed_download.h).
  bool FetchToScratch(const std::string& SourceFile, const std::string& scratch, const std::string& TargetFile,
                      const ListedDownload* listed = nullptr);
  bool FetchListed(const std::string& SourceFile, const std::string& scratch, const std::string& TargetFile,
                   const ListedDownload& listed);
  bool FetchExpected(const std::string& SourceFile, const std::string& scratch, const std::string& TargetFile,
                     const configuration::ExpectedFile& expected, const ListedDownload* listed = nullptr);
  void PlaceDownloadedFile(const std::string& scratch, const std::string& target);
  // Binary patches (patch_step.cc). When entry n lists its SHA-256 and a
  // patch from the copy in the program folder, fetches that patch into a
  // scratch file, applies it into the download's scratch file and puts the
  // result in place only when it is the listed file: true then. False when
  // the whole file must be fetched; when a patch was on offer, after one
  // shown line that says why none was used. A stop request, and a result
  // that cannot be placed, raise as the download step does.
  bool PatchEntry(int n, const std::string& file_name);
  // Leaves in the download's scratch file the listed file made from the
  // local copy and the offer made from it; otherwise says why not.
  std::string PreparePatchedFile(const std::string& file_name, const configuration::ExpectedFile& expected,
                                 const std::vector<configuration::PatchOffer>& offers);
  // Fetches `offer` into `patch_name` and checks it; empty, or why not.
  std::string FetchPatch(const configuration::PatchOffer& offer, const std::string& patch_name,
                         const std::string& file_name);
  // Puts `error`'s message in the form of a download step's error: ProgName
  // + " is having trouble communicating with the update web site at " ...
  void SayHavingTrouble(Exception& error);
  std::string FreshScratchName();
  bool IsPermittedEntry(const std::string& file_name);
  // Replaces the first line named Key of the local INI file `path` (or
  // appends one) with Key=Value, and saves the file atomically.
  void StoreLocalIniLine(const std::string& path, const std::string& Key, const std::string& Value);
  void FallBackToRunningNonVisually();
  std::string ServerIniValue(const std::string& name) const { return FServerIniList.Values(name); }
  platform::Platform& platform_;
  platform::View& view_;
  DeploymentSettings settings_;
  SignedUpdateVerifier verifier_;
  std::vector<std::string> arguments_;
  std::string program_folder_;
  ScratchJournal scratch_journal_;
  platform::FormModel form_;
  std::minstd_rand random_;
  bool destroyed_ = false;
  // The log says once per run that updates are not signed.
  bool unsigned_noted_ = false;
  bool update_running_ = false;
  std::vector<std::string> error_lines_;
  std::vector<std::string> notices_;
  std::string installation_id_;
  std::vector<std::string> held_back_lines_;
  // Tick of the last pump of the dialog's events (see PumpDue).
  std::optional<std::uint32_t> last_pump_tick_;
};

}  // namespace qel
