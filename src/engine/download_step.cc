// The single-file download step of TqelCustUpdaterDialogForm.
#include "engine/cust_updater_dialog.h"
#include "engine/download_size_line.h"
#include "platform/error.h"
#include "platform/files.h"

namespace qel {
namespace {

// One download at a time goes through this file in the program folder.
constexpr const char* kScratchFileName = "Temp";

}  // namespace

bool TqelCustUpdaterDialogForm::DownloadFile(const std::string& SourceFile, const std::string& TargetFile,
                                             const std::string& TargetFileAlias) {
  const std::string alias = TargetFileAlias.empty() ? TargetFile : TargetFileAlias;
  ReportStatus(GetStatusMessage(1, alias, ""), true);
  GetJobCaption(1, "", "");
  const std::string scratch = program_folder_ + kScratchFileName;
  if (platform_.files.FileExists(scratch)) platform_.files.Delete(scratch);
  try {
    WriteToLog(FqelLogFileName, "TqelCustUpdaterDialogForm.DownloadFile(): Download Source = " + SourceFile +
                                    ", Download Dest = " + TargetFile);
    const bool ok = FHTTPFileDownloader->DownloadFile(SourceFile, scratch, nullptr);
    if (ok) {
      ReportStatus(GetStatusMessage(2, alias, ""), true);
      GetJobCaption(2, "", "");
      // A target in use keeps its old content; the new one waits in the
      // scratch file until the next download.
      platform_.files.Delete(program_folder_ + TargetFile);
      platform_.files.Move(scratch, program_folder_ + TargetFile);
    }
    return ok;
  } catch (Exception& error) {
    error.SetMessage(FProgName + " is having trouble communicating with the update web site at " +
                     GetServerPath() + "\r" +
                     "Please verify you have an active internet connection and that this application is "
                     "allowed through your firewall.  " +
                     "The specific error message is: " + error.Message());
    throw;
  }
}

void TqelCustUpdaterDialogForm::DoDownloadProgress(TqelHTTPFileDownloader&, std::int32_t BytestoSend,
                                                   std::int32_t BytesSent) {
  if (!FShowForms) return;
  if (FStopping) {
    FHTTPFileDownloader->CancelDownload = true;
    FHTTPFileDownloader->CloseSocket();
    return;
  }
  if (BytestoSend != FOldProgMaxToSend) {
    form_.SetProgressMax("ProgressBar", BytestoSend);
    FOldProgMaxToSend = BytestoSend;
    ReportStatus(DownloadSizeLine(BytestoSend), true);
  }
  form_.SetProgressPosition("ProgressBar", BytesSent);
  view_.Repaint(form_);
  view_.ProcessPendingEvents();
}

}  // namespace qel
