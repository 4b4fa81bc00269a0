// The single-file download step of TqelCustUpdaterDialogForm.
#include "engine/cust_updater_dialog.h"
#include "engine/file_names.h"
#include "engine/status_messages.h"
#include "platform/error.h"
#include "platform/files.h"

namespace qel {

bool TqelCustUpdaterDialogForm::DownloadFile(const std::string& SourceFile, const std::string& TargetFile,
                                             const std::string& TargetFileAlias) {
  const std::string alias = TargetFileAlias.empty() ? TargetFile : TargetFileAlias;
  ReportStatus(GetStatusMessage(1, alias, ""), true);
  GetJobCaption(1, "", "");
  const std::string scratch = program_folder_ + kDownloadScratchName;
  if (platform_.files.FileExists(scratch)) platform_.files.Delete(scratch);
  const bool ok = FetchToScratch(SourceFile, scratch, TargetFile);
  if (ok) {
    PlaceDownloadedFile(scratch, program_folder_ + TargetFile);
    ReportStatus(GetStatusMessage(2, alias, ""), true);
    GetJobCaption(2, "", "");
  }
  return ok;
}

bool TqelCustUpdaterDialogForm::FetchToScratch(const std::string& SourceFile, const std::string& scratch,
                                               const std::string& TargetFile) {
  try {
    WriteToLog(FqelLogFileName, "TqelCustUpdaterDialogForm.DownloadFile(): Download Source = " + SourceFile +
                                    ", Download Dest = " + TargetFile);
    return FHTTPFileDownloader->DownloadFile(SourceFile, scratch, nullptr);
  } catch (Exception& error) {
    error.SetMessage(FProgName + " is having trouble communicating with the update web site at " +
                     GetServerPath() + "\r" +
                     "Please verify you have an active internet connection and that this application is "
                     "allowed through your firewall.  " +
                     "The specific error message is: " + error.Message());
    throw;
  }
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
    ReportStatus(DownloadSizeLine(total_bytes), true);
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

}  // namespace qel
