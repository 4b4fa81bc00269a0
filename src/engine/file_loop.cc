// The download-and-run loop of TqelCustUpdaterDialogForm.
#include <algorithm>
#include <string>

#include "configuration/entries.h"
#include "configuration/entry_names.h"
#include "configuration/program_files.h"
#include "configuration/rollout.h"
#include "engine/comparison_flags.h"
#include "engine/cust_updater_dialog.h"
#include "engine/file_names.h"
#include "engine/run_decision.h"
#include "engine/status_messages.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "utils/process_runner.h"
#include "utils/text_utils.h"
#include "utils/whole_number.h"

namespace qel {
namespace {

using configuration::EntryKey;

bool HasFlag(int flags, int flag) { return (flags & flag) != 0; }

}  // namespace

void TqelCustUpdaterDialogForm::DownloadAndRunFiles() {
  FVTXUpdated = true;
  held_back_lines_.clear();
  const std::string count_text = ServerIniValue("FILECOUNT");
  if (count_text.empty()) throw Exception("Problem with configuration file.  No files in Server Ini File Count.");
  const std::int32_t count = StrToInt(count_text);
  // The placed files reach the disk together, before anything reports them,
  // however the loop ends.
  struct FlushAtEnd {
    platform::Files& files;
    ~FlushAtEnd() { files.FlushReplacements(); }
  } flush_at_end{platform_.files};
  for (int n = 0; n < count && FContinueUpdating; ++n) ProcessEntry(n);
}

void TqelCustUpdaterDialogForm::ProcessEntry(int n) {
  FCurrentFileNumberOfInterest = n;
  const configuration::Entry entry = configuration::ReadEntry(FServerIniList, n);
  const std::string& file = entry.name;
  CheckEntryFileName(file);
  FCurrentFileOfInterest = file;

  // Each entry gets records of its own: an entry without a version must not
  // be compared with the version of an earlier entry.
  TFileVerRec server_version;
  server_version.VersionStr = entry.version;
  const int flags = CompareFileVersions(server_version, LocalVersion(file), file);
  const bool downloaded = HasFlag(flags, cfvDownload);
  if (downloaded) DownloadEntry(n, file);

  if (entry.execute == "NEVER") {
    ReportStatus(file + " does not run in this installation.");
    return;
  }
  const RunDecision decision = DecideRun(flags, FLocalIniList.Values(EntryKey(n, "RAN")), entry.execute);
  if (decision.already_ran) ReportStatus(file + " already ran.");
  if (decision.consulted_local_ini && PumpDue()) PumpEvents();

  if (!downloaded && !decision.run) {
    ReportStatus(GetStatusMessage(kStepNoNewerVersion, file, "False"), kShown);
    FUpdateStatus = kStepNoNewerVersion;
    GetJobCaption(kStepNoNewerVersion, "", "");
    FVTXUpdated = false;
  }
  if (decision.run) RunEntry(entry, downloaded);
}

void TqelCustUpdaterDialogForm::CheckEntryFileName(const std::string& file) {
  if (file.empty()) throw Exception("Problem with configuration file.  No filename in Server Ini File Count.");
  if (!IsPermittedEntry(file)) {
    throw Exception("Problem with configuration file.  Unsafe file name in Server Ini: " + file);
  }
}

// The program's own settings, log and lock are never the server's to
// replace: a replaced deployment file, for one, would silence every later
// alert. The file a name resolves to decides, not its spelling.
bool TqelCustUpdaterDialogForm::IsPermittedEntry(const std::string& file_name) {
  const std::vector<std::string> state_files = OwnStateFiles();
  std::vector<std::string> state_names;
  for (const std::string& path : state_files) state_names.push_back(FileNameOf(path));
  if (!configuration::IsPermittedEntryName(file_name, state_names)) return false;
  const std::string path = program_folder_ + file_name;
  return std::none_of(state_files.begin(), state_files.end(),
                      [&](const std::string& state_file) { return platform_.files.IsSameFile(path, state_file); });
}

std::vector<std::string> TqelCustUpdaterDialogForm::OwnStateFiles() {
  std::vector<std::string> paths;
  for (const std::string& name : configuration::OwnStateFileNames(FProgName, GetServerIniName())) {
    paths.push_back(program_folder_ + name);
  }
  return paths;
}

// The version of the copy in the program folder; 0.0.0.0 when there is none.
TFileVerRec TqelCustUpdaterDialogForm::LocalVersion(const std::string& file_name) {
  TFileVerRec local_version;
  const std::string path = program_folder_ + file_name;
  if (platform_.files.FileExists(path)) {
    std::string text;
    ReadFileVersion(platform_.versions, path, local_version.Version[0], local_version.Version[1],
                    local_version.Version[2], local_version.Version[3], text);
  }
  return local_version;
}

void TqelCustUpdaterDialogForm::DownloadEntry(int n, const std::string& file_name) {
  const std::string source = GetServerPath() + file_name;
  WriteToLog(FqelLogFileName, "TqelCustUpdaterDialogForm.DownloadAndRunFiles(): Prepare to Download = " + source +
                                  ", Download Dest = " + file_name);
  const ListedDownload listed{n, configuration::ReadEntry(FServerIniList, n).version};
  if (PatchEntry(n, file_name)) {
    // Made from the copy here and a patch, and in place.
  } else if (UpdatesSigned()) {
    const configuration::ExpectedFile expected = ExpectedEntryFile(n, file_name);
    DownloadFile(source, file_name, "", &expected, &listed);
  } else {
    DownloadFile(source, file_name, "", nullptr, &listed);
  }
  // On disk before anything runs: a run that ends now, however it ends,
  // must not leave the new file recorded as having run.
  SetLocalIniValueAtOnce(EntryKey(n, "RAN"), "FALSE");
}

void TqelCustUpdaterDialogForm::RunEntry(const configuration::Entry& entry, bool downloaded) {
  SetCurrentStep(kStepRunningFiles);
  const std::string& file_name = entry.name;
  const std::string& message = entry.message;
  if (!FShowForms) {
    ExecuteFile(file_name, false, downloaded);
  } else if (entry.request == "TRUE") {
    if (view_.Confirm(message)) {
      view_.ProcessPendingEvents();
      view_.Repaint(form_);
      ExecuteFile(file_name, true, downloaded);
    } else {
      ReportStatus(message, kShown);
      FContinueUpdating = false;
    }
  } else {
    ExecuteFile(file_name, true, downloaded);
  }
  if (FShowForms && PumpDue()) {
    PumpEvents();
    view_.Repaint(form_);
  }
}

int TqelCustUpdaterDialogForm::CompareFileVersions(const TFileVerRec& aServerVersion,
                                                   const TFileVerRec& aLocalVersion, const std::string& aFileName) {
  const bool have_copy = platform_.files.FileExists(program_folder_ + aFileName);
  // A listed file without a version: fetch it when it is missing, and
  // otherwise leave the local copy alone, since nothing says it is older.
  const bool newer = aServerVersion.VersionStr.empty() && aServerVersion.Version == TFileVerRec{}.Version
                         ? !have_copy
                         : IsVersionNewer(aServerVersion, aLocalVersion);
  if (!newer) return cfvNoNewer;
  // Held back, the installation keeps what it has; without a copy there is
  // nothing to run.
  if (HeldBackByRollout(aFileName)) return have_copy ? cfvNoNewer : cfvNoNewer | cfvDoNotRun;
  return cfvDownload;
}

bool TqelCustUpdaterDialogForm::HeldBackByRollout(const std::string& aFileName) {
  const int n = FCurrentFileNumberOfInterest;
  const configuration::Rollout rollout = configuration::ReadRollout(FServerIniList, n);
  if (rollout.percent >= 100) return false;
  const std::string version = FServerIniList.Values(EntryKey(n, "VERSION"));
  if (!rollout.problem.empty()) ReportStatus(rollout.problem, kShown);
  if (rollout.percent > 0) {
    const int bucket = configuration::Bucket(InstallationId(), aFileName, version);
    if (configuration::TakesRelease(bucket, rollout.percent)) return false;
  }
  held_back_lines_.push_back(configuration::HeldBackLine(aFileName, version, rollout.percent));
  ReportStatus(held_back_lines_.back(), kShown);
  return true;
}

bool TqelCustUpdaterDialogForm::ExecuteFile(const std::string& aFileName, bool aFromVisual, bool aWasDownloaded) {
  return RunFile(aFileName, aFromVisual, aWasDownloaded);
}

bool TqelCustUpdaterDialogForm::RunFile(const std::string& aFileName, bool, bool aWasDownloaded) {
  const int entry = FCurrentFileNumberOfInterest;
  // A signed update runs only the file its entry describes, held from the
  // check to the start so that nothing can take its place in between.
  const std::unique_ptr<platform::PinnedFile> image =
      UpdatesSigned() ? PinVerifiedEntryFile(entry, aFileName) : nullptr;
  ReportStatus(GetStatusMessage(kStepRunning, aFileName, aWasDownloaded ? "True" : "False"), kShown);
  GetJobCaption(kStepRunning, "", "");
  const int wait_ms = configuration::ReadEntry(FServerIniList, entry).wait_ms;
  const std::string params = GetParamsForFileRun(aFileName);
  BeforeRunFile(aFileName);
  const std::string path = program_folder_ + aFileName;
  const bool success =
      wait_ms < 1 ? RunThroughShell(path, params, image.get()) : RunAndWait(path, params, wait_ms, image.get());
  if (success) {
    ReportStatus(GetStatusMessage(kStepRan, aFileName, ""), kShown);
    GetJobCaption(kStepRan, "", "");
    SetLocalIniValue(EntryKey(entry, "RAN"), "TRUE");
  } else {
    ReportStatus(GetStatusMessage(kStepRunFailed, aFileName, ""), kErrorLine);
    GetJobCaption(kStepRunFailed, "", "");
    FUpdateStatus = kStepRunFailed;
  }
  AfterRunFile(aFileName);
  return success;
}

bool TqelCustUpdaterDialogForm::RunThroughShell(const std::string& path, const std::string& params,
                                                platform::PinnedFile* image) {
  // This platform's shell opens without an owner window; the hook is still
  // asked, as a dialog that overrides it expects.
  GetRunOwnerHandle();
  const platform::ShellResult result =
      image != nullptr ? platform_.shell.OpenPinned(*image, params) : platform_.shell.Open(path, params);
  if (result.code <= 32) throw Exception(result.error_text);
  return true;
}

bool TqelCustUpdaterDialogForm::RunAndWait(const std::string& path, const std::string& params, int wait_ms,
                                           platform::PinnedFile* image) {
  // Quoted, so that a program folder with blanks still names the program.
  const std::string command_line = "\"" + path + "\"" + params;
  const std::int32_t exit_code =
      image != nullptr ? RunPinnedProcess(platform_.processes, platform_.clock, *image, command_line, wait_ms)
                       : RunProcess(platform_.processes, platform_.clock, command_line, wait_ms);
  return exit_code > 259 && exit_code < 66000;
}

platform::ShellResult TqelCustUpdaterDialogForm::OpenEntryFile(const std::string& file_name) {
  const std::unique_ptr<platform::PinnedFile> image =
      UpdatesSigned() ? PinVerifiedEntryFile(FCurrentFileNumberOfInterest, file_name) : nullptr;
  return image != nullptr ? platform_.shell.OpenPinned(*image, "")
                          : platform_.shell.Open(program_folder_ + file_name, "");
}

std::string TqelCustUpdaterDialogForm::GetParamsForFileRun(const std::string&) { return ""; }

std::uintptr_t TqelCustUpdaterDialogForm::GetRunOwnerHandle() { return 0; }

void TqelCustUpdaterDialogForm::AfterRunFile(const std::string&) {}

void TqelCustUpdaterDialogForm::BeforeRunFile(const std::string&) {}

std::string TqelCustUpdaterDialogForm::GetStatusMessage(int StatusStep, const std::string& aFileName,
                                                        const std::string&) {
  return BaseStatusMessage(StatusStep, aFileName);
}

std::string TqelCustUpdaterDialogForm::GetJobCaption(int, const std::string&, const std::string&) { return ""; }

std::unique_ptr<platform::PinnedFile> TqelCustUpdaterDialogForm::PinVerifiedEntryFile(int n,
                                                                                    const std::string& file_name) {
  const configuration::ExpectedFile expected = ExpectedEntryFile(n, file_name);
  std::unique_ptr<platform::PinnedFile> image = platform_.files.Pin(program_folder_ + file_name);
  VerifyFileContent(*image, file_name, expected);
  return image;
}

}  // namespace qel
