// The single-file download step of TqelCustUpdaterDialogForm, and the
// checks of a signed update's listed files.
#include <algorithm>

#include "configuration/program_files.h"
#include "engine/cust_updater_dialog.h"
#include "engine/resumed_download.h"
#include "engine/status_messages.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "transport/transfer_limits.h"

namespace qel {

bool TqelCustUpdaterDialogForm::DownloadFile(const std::string& SourceFile, const std::string& TargetFile,
                                             const std::string& TargetFileAlias) {
  return DownloadFile(SourceFile, TargetFile, TargetFileAlias, nullptr);
}

// With `expected`, the download is cut off beyond the expected size, and a
// download that is not the expected file is deleted before it takes the
// target's place.
bool TqelCustUpdaterDialogForm::DownloadFile(const std::string& SourceFile, const std::string& TargetFile,
                                             const std::string& TargetFileAlias,
                                             const configuration::ExpectedFile* expected,
                                             const ListedDownload* listed) {
  const std::string alias = TargetFileAlias.empty() ? TargetFile : TargetFileAlias;
  ReportStatus(GetStatusMessage(kStepDownloading, alias, ""), kShown);
  GetJobCaption(kStepDownloading, "", "");
  const std::string scratch = program_folder_ + configuration::kDownloadScratchName;
  if (platform_.files.FileExists(scratch)) platform_.files.Delete(scratch);
  scratch_journal_.Record(configuration::kDownloadScratchName);
  const bool ok = expected != nullptr ? FetchExpected(SourceFile, scratch, TargetFile, *expected, listed)
                                      : FetchToScratch(SourceFile, scratch, TargetFile, listed);
  if (ok) {
    try {
      PlaceDownloadedFile(scratch, program_folder_ + TargetFile);
    } catch (Exception& error) {
      SayHavingTrouble(error);
      throw;
    }
    if (expected != nullptr) VerifyPlacedFile(TargetFile, *expected);
    ReportStatus(GetStatusMessage(kStepDownloaded, alias, ""), kShown);
    GetJobCaption(kStepDownloaded, "", "");
  }
  return ok;
}

bool TqelCustUpdaterDialogForm::FetchToScratch(const std::string& SourceFile, const std::string& scratch,
                                               const std::string& TargetFile, const ListedDownload* listed) {
  try {
    WriteToLog(FqelLogFileName, "TqelCustUpdaterDialogForm.DownloadFile(): Download Source = " + SourceFile +
                                    ", Download Dest = " + TargetFile);
    if (listed != nullptr) return FetchListed(SourceFile, scratch, TargetFile, *listed);
    return FHTTPFileDownloader->DownloadFile(SourceFile, scratch, nullptr);
  } catch (Exception& error) {
    SayHavingTrouble(error);
    throw;
  }
}

// A listed file's transfer that ends early is tried again from the bytes
// held, and one that still fails is kept for the next run; one that the
// size bound cuts off, or that the user stops, is not.
bool TqelCustUpdaterDialogForm::FetchListed(const std::string& SourceFile, const std::string& scratch,
                                            const std::string& TargetFile, const ListedDownload& listed) {
  PartialDownloads partials(platform_.files, platform_.clock, program_folder_);
  partials.RemoveExpired();
  TDownloadResume resume = partials.Take(listed, SourceFile, scratch);
  const auto stopping = [this] { return FStopping; };
  const auto announce = [&](const TDownloadResume& from) {
    ReportStatus(ResumingLine(TargetFile, from.have, from.total), kShown);
  };
  try {
    return FetchWithTries(*FHTTPFileDownloader, platform_.processes, settings_.DownloadAttempts, SourceFile, scratch,
                          resume, stopping, announce);
  } catch (const platform::EHttpSocketError& error) {
    if (error.ErrorCode() != platform::kSocketConnectionAborted) partials.Keep(listed, SourceFile, scratch, resume);
    if (platform_.files.FileExists(scratch)) platform_.files.Delete(scratch);
    throw;
  } catch (...) {
    if (platform_.files.FileExists(scratch)) platform_.files.Delete(scratch);
    throw;
  }
}

// The form every error of the download and its placing takes.
void TqelCustUpdaterDialogForm::SayHavingTrouble(Exception& error) {
  error.SetMessage(FProgName + " is having trouble communicating with the update web site at " + GetServerPath() +
                   "\r" +
                   "Please verify you have an active internet connection and that this application is allowed "
                   "through your firewall.  " +
                   "The specific error message is: " + error.Message());
}

bool TqelCustUpdaterDialogForm::FetchExpected(const std::string& SourceFile, const std::string& scratch,
                                              const std::string& TargetFile,
                                              const configuration::ExpectedFile& expected,
                                              const ListedDownload* listed) {
  platform::TransferLimits limits = FHTTPFileDownloader->Client().Limits();
  // A limit of 0 means none: an empty file is cut off after its first byte.
  limits.max_body_bytes = static_cast<std::int64_t>(std::max<std::uint64_t>(expected.size, 1));
  const ScopedTransferLimits size_limit(FHTTPFileDownloader->Client(), limits);
  try {
    if (!FetchToScratch(SourceFile, scratch, TargetFile, listed)) return false;
  } catch (const platform::EResponseTooLarge&) {
    FailVerification(TargetFile,
                     "the download was cut off after the " + std::to_string(expected.size) + " bytes its entry lists");
  }
  try {
    VerifyFileContent(*platform_.files.Open(scratch), TargetFile, expected);
  } catch (const Exception&) {
    platform_.files.Delete(scratch);
    throw;
  }
  return true;
}

// The download takes the target's place in one step, under the name the
// target already has in any letter case, so the folder never lacks the file
// and never holds it twice. A file that cannot be placed fails the step:
// reporting it downloaded would count an update that did not happen.
void TqelCustUpdaterDialogForm::PlaceDownloadedFile(const std::string& scratch, const std::string& target) {
  const std::string resolved = platform_.files.ResolvePath(target);
  try {
    if (resolved == platform_.files.ResolvePath(scratch)) {
      throw Exception("Cannot replace " + resolved + ": the name is the download's scratch file");
    }
    platform_.files.Replace(scratch, resolved);
  } catch (const Exception&) {
    platform_.files.Delete(scratch);
    throw;
  }
}

void TqelCustUpdaterDialogForm::DoDownloadProgress(TqelHTTPFileDownloader&, std::int32_t total_bytes,
                                                   std::int32_t bytes_received) {
  if (!FShowForms) return;
  if (FStopping) {
    FHTTPFileDownloader->CancelDownload = true;
    FHTTPFileDownloader->CloseSocket();
    return;
  }
  const bool new_total = total_bytes != FOldProgMaxToSend;
  if (new_total) {
    form_.SetProgressMax("ProgressBar", total_bytes);
    FOldProgMaxToSend = total_bytes;
    ReportStatus(DownloadSizeLine(total_bytes), kShown);
  }
  form_.SetProgressPosition("ProgressBar", bytes_received);
  // Blocks arrive every few microseconds on a fast link, and small files of
  // many sizes each announce a new total: the dialog is repainted and
  // pumped only as PumpDue paces it.
  if (PumpDue()) {
    view_.Repaint(form_);
    PumpEvents();
  }
}

configuration::ExpectedFile TqelCustUpdaterDialogForm::ExpectedEntryFile(int n, const std::string& file_name) {
  configuration::ExpectedFileOrProblem expected = configuration::ReadExpectedFile(FServerIniList, n);
  if (!expected.expected) FailVerification(file_name, "its entry " + expected.problem);
  return std::move(*expected.expected);
}

void TqelCustUpdaterDialogForm::VerifyFileContent(platform::InputFile& file, const std::string& file_name,
                                                  const configuration::ExpectedFile& expected) {
  if (const std::string problem = verifier_.ContentProblem(file, file_name, expected); !problem.empty()) {
    FailVerification(file_name, problem);
  }
}

// The scratch file's name could have been given to other bytes between
// their check and the move: what took the target's place is checked again,
// and removed unless it is the listed file.
void TqelCustUpdaterDialogForm::VerifyPlacedFile(const std::string& file_name,
                                                 const configuration::ExpectedFile& expected) {
  const std::string path = program_folder_ + file_name;
  try {
    VerifyFileContent(*platform_.files.Pin(path), file_name, expected);
  } catch (const Exception&) {
    platform_.files.Delete(path);
    throw;
  }
}

// The red line says which file, on the screen and, in a run without
// windows, on standard error, whatever the update's error then shows; the
// log says why.
void TqelCustUpdaterDialogForm::FailVerification(const std::string& file_name, const std::string& why) {
  WriteToLog(FqelLogFileName, file_name + " failed verification: " + why + ".");
  ReportStatus(kFailedVerification + file_name, kErrorLine);
  throw Exception(kFailedVerification + file_name);
}

}  // namespace qel
