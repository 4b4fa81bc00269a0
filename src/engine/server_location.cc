// Server location, and the server INI's download and acceptance (its marker
// and, for a signed update, its signature and rules), of
// TqelCustUpdaterDialogForm.
#include <string>

#include "configuration/marker.h"
#include "configuration/program_files.h"
#include "engine/cust_updater_dialog.h"
#include "engine/file_names.h"
#include "engine/status_messages.h"
#include "platform/error.h"
#include "platform/files.h"
#include "transport/transfer_limits.h"
#include "utils/text_utils.h"
#include "utils/whole_number.h"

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
    std::string name = configuration::ServerIniScratchName(pick(random_));
    const auto is_free = [this](const std::string& path) {
      return !platform_.files.FileExists(path) && !platform_.files.DirectoryExists(path);
    };
    if (is_free(program_folder_ + name) && is_free(program_folder_ + configuration::ServerIniSignatureScratchName(name))) {
      return name;
    }
  }
  throw Exception("No free name for a scratch file in " + program_folder_);
}

bool TqelCustUpdaterDialogForm::DownloadAndLoadServerIni() {
  const std::string temp_name = FreshScratchName();
  const std::string temp_path = program_folder_ + temp_name;
  const std::string signature_path = program_folder_ + configuration::ServerIniSignatureScratchName(temp_name);
  scratch_journal_.Record(temp_name);
  scratch_journal_.Record(configuration::ServerIniSignatureScratchName(temp_name));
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

  ReportStatus("Connected to server - " + refusal + ". - Will attempt to connect to the default server location.", kShownRed);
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

std::string TqelCustUpdaterDialogForm::ServerIniRefusal(const std::string& path, const std::string& source,
                                                        const std::string& signature_path) {
  if (!verifier_.Enabled()) {
    if (const std::string refusal = SignedUpdateVerifier::UnsignedRefusal(KeptManifestVersion()); !refusal.empty()) {
      return "configuration file " + refusal;
    }
    if (!unsigned_noted_) {
      WriteToLog(FqelLogFileName,
                 "The update is not signed: the deployment sets no UpdateSigningPublicKey, so neither the "
                 "configuration file nor the files it lists are verified.");
      unsigned_noted_ = true;
    }
    FServerIniList.LoadFromFile(platform_.files, path);
    return configuration::HasServerIniMarker(FServerIniList) ? "" : kServerIniNotFound;
  }
  // One read: the bytes that are verified are the bytes that are loaded.
  const std::string configuration = platform_.files.ReadAll(path);
  const configuration::ManifestVerdict verdict =
      verifier_.CheckConfiguration(configuration, source, signature_path, GetServerIniName(), KeptManifestVersion());
  if (!verdict.problem.empty()) return "configuration file " + verdict.problem;
  FServerIniList.SetText(configuration);
  RememberManifestVersion(verdict.version);
  return "";
}

bool TqelCustUpdaterDialogForm::FetchSignature(const std::string& url, const std::string& path) {
  WriteToLog(FqelLogFileName, PrepareLine(url, path.substr(program_folder_.size())));
  return FHTTPFileDownloader->DownloadFile(url, path, nullptr);
}

// The log names the location of a refused signed configuration; an unsigned
// update logs what it always has.
void TqelCustUpdaterDialogForm::NoteRefusal(const std::string& source, const std::string& refusal) {
  if (!verifier_.Enabled()) return;
  WriteToLog(FqelLogFileName, "The configuration file from " + source + " is refused: " + refusal + ".");
}

SignedUpdateVerifier::KeptVersion TqelCustUpdaterDialogForm::KeptManifestVersion() const {
  if (FLocalIniList.IndexOfName(kSignedManifestVersionKey) < 0) return std::nullopt;
  return FLocalIniList.Values(kSignedManifestVersionKey);
}

// The highest version goes to the local INI at once, not with the run's
// other local values at its end: a run that fails or is killed later must
// not forget it, or an older configuration could be replayed next time.
void TqelCustUpdaterDialogForm::RememberManifestVersion(std::int32_t version) {
  const SignedUpdateVerifier::KeptVersion kept = KeptManifestVersion();
  const std::optional<std::int32_t> highest = kept ? ParseWholeNumber(*kept) : std::nullopt;
  if (highest && version <= *highest) return;
  // Kept in the local INI that every run reads, whichever configuration it
  // fetches: one sequence for all of them.
  const std::string value = std::to_string(version);
  SetLocalIniValue(kSignedManifestVersionKey, value);
  StoreLocalIniLine(program_folder_ + FProgName + "_Local.ini", kSignedManifestVersionKey, value);
}

}  // namespace qel
