// Signed updates in TqelCustUpdaterDialogForm: the configuration's
// signature and rules, and the check of every listed file before it is
// placed or run.
#include <string>

#include "engine/cust_updater_dialog.h"
#include "engine/server_ini_marker.h"
#include "engine/status_messages.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/files.h"
#include "signing/sha256.h"
#include "utils/whole_number.h"

namespace qel {
namespace {

// The local INI key of the highest MANIFESTVERSION this installation has
// accepted.
constexpr char kSignedManifestVersionKey[] = "SIGNEDMANIFESTVERSION";
constexpr std::size_t kDigestBlockBytes = 1 << 16;

constexpr char kSignatureDoesNotVerify[] = "configuration file signature does not verify: ";

}  // namespace

std::string TqelCustUpdaterDialogForm::ServerIniRefusal(const std::string& path, const std::string& source,
                                                        const std::string& signature_path) {
  if (!UpdatesSigned()) {
    // An installation that once verified its updates never goes back to
    // taking them unverified because the key went missing from its settings.
    if (FLocalIniList.IndexOfName(kSignedManifestVersionKey) >= 0) {
      return "configuration file cannot be verified: this installation was signed before; the deployment's key "
             "is missing (UpdateSigningPublicKey)";
    }
    if (!unsigned_noted_) {
      WriteToLog(FqelLogFileName,
                 "The update is not signed: the deployment sets no UpdateSigningPublicKey, so neither the "
                 "configuration file nor the files it lists are verified.");
      unsigned_noted_ = true;
    }
    FServerIniList.LoadFromFile(platform_.files, path);
    return HasServerIniMarker(FServerIniList) ? "" : kServerIniNotFound;
  }
  // One read: the bytes that are verified are the bytes that are loaded.
  const std::string configuration = platform_.files.ReadAll(path);
  if (std::string problem = SignatureProblemOf(configuration, source, signature_path); !problem.empty()) {
    return kSignatureDoesNotVerify + problem;
  }
  NameValueList loaded;
  loaded.SetText(configuration);
  if (!HasServerIniMarker(loaded)) return kServerIniNotFound;
  const std::string kept = FLocalIniList.Values(kSignedManifestVersionKey);
  const std::optional<std::int32_t> highest = HighestManifestVersion();
  if (FLocalIniList.IndexOfName(kSignedManifestVersionKey) >= 0 && !highest) {
    return "configuration file cannot be checked for a rollback: this installation's " +
           std::string(kSignedManifestVersionKey) + " is not a whole number: " + kept;
  }
  const signing::ManifestVerdict verdict =
      signing::CheckManifest(loaded, GetServerIniName(), highest, platform_.clock.UtcNow());
  if (!verdict.problem.empty()) return "configuration file " + verdict.problem;
  FServerIniList = std::move(loaded);
  WriteToLog(FqelLogFileName, "The configuration file from " + source + " is signed by the deployment's key (" +
                                  signing::kManifestVersionKey + " " + std::to_string(verdict.version) + ").");
  RememberManifestVersion(verdict.version);
  return "";
}

// The log names the location of a refused signed configuration; an unsigned
// update logs what it always has.
void TqelCustUpdaterDialogForm::NoteRefusal(const std::string& source, const std::string& refusal) {
  if (!UpdatesSigned()) return;
  WriteToLog(FqelLogFileName, "The configuration file from " + source + " is refused: " + refusal + ".");
}

std::string TqelCustUpdaterDialogForm::SignatureProblemOf(const std::string& configuration, const std::string& source,
                                                          const std::string& signature_path) {
  const std::optional<std::string> key = signing::ParsePublicKey(settings_.UpdateSigningPublicKey);
  if (!key) return "the deployment's UpdateSigningPublicKey is not the Base64 of a 32-byte Ed25519 public key";
  const std::string signature_url = source + signing::kSignatureSuffix;
  WriteToLog(FqelLogFileName, "TqelCustUpdaterDialogForm.DownloadAndLoadServerIni(): Prepare to Download = " +
                                  signature_url + ", Download Dest = " +
                                  signature_path.substr(program_folder_.size()));
  try {
    if (!FHTTPFileDownloader->DownloadFile(signature_url, signature_path, nullptr)) {
      return "its signature file " + signature_url + " could not be downloaded";
    }
  } catch (const Exception& error) {
    return "its signature file could not be downloaded: " + error.Message();
  }
  return signing::SignatureProblem(*key, configuration, platform_.files.ReadAll(signature_path));
}

std::optional<std::int32_t> TqelCustUpdaterDialogForm::HighestManifestVersion() const {
  return ParseWholeNumber(FLocalIniList.Values(kSignedManifestVersionKey));
}

// The highest version goes to the local INI at once, not with the run's
// other local values at its end: a run that fails or is killed later must
// not forget it, or an older configuration could be replayed next time.
void TqelCustUpdaterDialogForm::RememberManifestVersion(std::int32_t version) {
  const std::optional<std::int32_t> highest = HighestManifestVersion();
  if (highest && version <= *highest) return;
  // Kept in the local INI that every run reads, whichever configuration it
  // fetches: one sequence for all of them.
  const std::string value = std::to_string(version);
  SetLocalIniValue(kSignedManifestVersionKey, value);
  StoreLocalIniLine(program_folder_ + FProgName + "_Local.ini", kSignedManifestVersionKey, value);
}

signing::ExpectedFile TqelCustUpdaterDialogForm::ExpectedEntryFile(int n, const std::string& file_name) {
  signing::ExpectedFileOrProblem expected = signing::ReadExpectedFile(FServerIniList, n);
  if (!expected.expected) FailVerification(file_name, "its entry " + expected.problem);
  return std::move(*expected.expected);
}

void TqelCustUpdaterDialogForm::VerifyFileContent(platform::InputFile& file, const std::string& file_name,
                                                  const signing::ExpectedFile& expected) {
  const std::uint64_t size = file.Size();
  std::string problem;
  if (size != expected.size) {
    problem = std::to_string(size) + " bytes where its entry lists " + std::to_string(expected.size);
  } else {
    signing::Sha256 digest;
    for (std::uint64_t offset = 0; offset < size; offset += kDigestBlockBytes) {
      const std::string block = file.ReadAt(offset, kDigestBlockBytes);
      if (block.empty()) break;
      digest.Update(block);
    }
    const std::uint64_t read = digest.BytesSeen();
    const std::string sha256 = digest.HexDigest();
    if (read != size) {
      problem = "it ended after " + std::to_string(read) + " of its " + std::to_string(size) + " bytes";
    } else if (sha256 != expected.sha256) {
      problem = "its SHA-256 is " + sha256 + " where its entry lists " + expected.sha256;
    }
  }
  if (!problem.empty()) FailVerification(file_name, problem);
  WriteToLog(FqelLogFileName, file_name + " is verified: its SHA-256 and size are those its signed entry lists.");
}

// The scratch file's name could have been given to other bytes between
// their check and the move: what took the target's place is checked again,
// and removed unless it is the listed file.
void TqelCustUpdaterDialogForm::VerifyPlacedFile(const std::string& file_name, const signing::ExpectedFile& expected) {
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
  ReportStatus(kFailedVerification + file_name, true, true, true);
  throw Exception(kFailedVerification + file_name);
}

std::unique_ptr<platform::PinnedFile> TqelCustUpdaterDialogForm::PinVerifiedEntryFile(int n,
                                                                                    const std::string& file_name) {
  const signing::ExpectedFile expected = ExpectedEntryFile(n, file_name);
  std::unique_ptr<platform::PinnedFile> image = platform_.files.Pin(program_folder_ + file_name);
  VerifyFileContent(*image, file_name, expected);
  return image;
}

}  // namespace qel
