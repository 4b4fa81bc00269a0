// Server location and the server INI download of TqelCustUpdaterDialogForm.
#include <string>

#include "engine/cust_updater_dialog.h"
#include "engine/file_names.h"
#include "engine/status_messages.h"
#include "platform/error.h"
#include "platform/files.h"
#include "transport/transfer_limits.h"
#include "utils/text_utils.h"

namespace qel {
namespace {

// Deletes the scratch copy of the server INI on every way out.
class ScratchFileRemover {
 public:
  ScratchFileRemover(platform::Files& files, std::string path) : files_(files), path_(std::move(path)) {}
  ~ScratchFileRemover() { files_.Delete(path_); }
  ScratchFileRemover(const ScratchFileRemover&) = delete;
  ScratchFileRemover& operator=(const ScratchFileRemover&) = delete;

 private:
  platform::Files& files_;
  std::string path_;
};

std::string PrepareLine(const std::string& source, const std::string& destination) {
  return "TqelCustUpdaterDialogForm.DownloadAndLoadServerIni(): Prepare to Download = " + source +
         ", Download Dest = " + destination;
}

}  // namespace

bool TqelCustUpdaterDialogForm::CheckHttpsInstalled() {
  for (const char* name : {"libeay32.dll", "ssleay32.dll", "msvcr120.dll"}) {
    if (!platform_.files.FileExists(program_folder_ + name)) return false;
  }
  return true;
}

std::string TqelCustUpdaterDialogForm::GetServerPath() {
  std::string path = FParamList.Values("SERVERPATH");
  if (path.empty()) path = FServerIniList.Values("SERVERPATH");
  if (path.empty()) path = FLocalIniList.Values("SERVERPATH");
  if (path.empty()) path = GetDefaultServerPath();
  return ApplyServerScheme(TrimControl(path), IsHttpsInstalled);
}

std::string TqelCustUpdaterDialogForm::GetDefaultServerPath() {
  return DefaultUpdateServerPath(settings_.UpdateServerHost);
}

void TqelCustUpdaterDialogForm::BeforeDefaultLocation() {}

// The scratch files are deleted after use, so their names must be ones that
// no file or folder of the program folder has.
std::string TqelCustUpdaterDialogForm::FreshScratchName() {
  std::uniform_int_distribution<int> pick(0, 99998);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string name = ServerIniScratchName(pick(random_));
    const auto is_free = [this](const std::string& path) {
      return !platform_.files.FileExists(path) && !platform_.files.DirectoryExists(path);
    };
    if (is_free(program_folder_ + name) && is_free(program_folder_ + ServerIniSignatureScratchName(name))) {
      return name;
    }
  }
  throw Exception("No free name for a scratch file in " + program_folder_);
}

bool TqelCustUpdaterDialogForm::DownloadAndLoadServerIni() {
  const std::string temp_name = FreshScratchName();
  const std::string temp_path = program_folder_ + temp_name;
  const std::string signature_path = program_folder_ + ServerIniSignatureScratchName(temp_name);
  scratch_journal_.Record(temp_name);
  scratch_journal_.Record(ServerIniSignatureScratchName(temp_name));
  // The server decides what it sends: the configuration is bounded in size
  // and time; the listed files that follow keep the downloader's own limits.
  const ScopedTransferLimits configuration_limits(FHTTPFileDownloader->Client(), ConfigurationLimits(settings_));

  const std::string source = GetServerPath() + GetServerIniName() + ".ini";
  WriteToLog(FqelLogFileName, PrepareLine(source, temp_name));
  bool ok = DownloadFile(source, temp_name, kConfigurationFileAlias);
  FUsingDefaultLocation = false;
  const ScratchFileRemover remover(platform_.files, temp_path);
  const ScratchFileRemover signature_remover(platform_.files, signature_path);
  if (!ok) return false;
  std::string refusal = ServerIniRefusal(temp_path, source, signature_path);
  if (refusal.empty()) return true;
  NoteRefusal(source, refusal);

  ReportStatus("Connected to server - " + refusal + ". - Will attempt to connect to the default server location.",
               true, false, true);
  BeforeDefaultLocation();
  platform_.files.Delete(temp_path);
  platform_.files.Delete(signature_path);
  const std::string fallback = GetDefaultServerPath() + GetServerIniName() + ".ini";
  WriteToLog(FqelLogFileName, PrepareLine(fallback, temp_name));
  ok = DownloadFile(fallback, temp_name, kConfigurationFileAlias);
  FUsingDefaultLocation = true;
  if (!ok) return false;
  refusal = ServerIniRefusal(temp_path, fallback, signature_path);
  if (refusal.empty()) return true;
  NoteRefusal(fallback, refusal);
  throw Exception("Connected to server at default location - " + refusal +
                  ". Update server may be being updated. Please try again later. If this problem persists, please "
                  "call support.");
}

}  // namespace qel
