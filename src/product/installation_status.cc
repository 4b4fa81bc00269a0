// The installation settings file and the update decision of
// TqelVantrellUpdaterDialogForm.
#include <string>

#include "engine/comparison_flags.h"
#include "platform/files.h"
#include "product/install_settings.h"
#include "product/vantrell_updater_dialog.h"
#include "utils/file_version.h"
#include "utils/ini_file.h"
#include "utils/text_utils.h"

namespace qel {

// Returns "" when CheckUpdaterStarter fails, just as for a missing key, so callers comparing with
// "1" treat the setting as unset.
std::string TqelVantrellUpdaterDialogForm::ReadInstallSetting(const std::string& Key) {
  if (!CheckUpdaterStarter()) return "";
  IniFile settings(GetPlatform().files, GetInstallSettingsFileName());
  return settings.ReadString(kSettingsSection, Key, "");
}

void TqelVantrellUpdaterDialogForm::WriteInstallSettings(const std::string& FileName) {
  WriteInstallSettingsFile(GetPlatform().files, GetPlatform().versions, FileName,
                           {GetInstallRoot(), GetInstallerFileName()});
}

std::string TqelVantrellUpdaterDialogForm::GetFileVersionText(const std::string& FileName) {
  return VersionTextOf(GetPlatform().files, GetPlatform().versions, ProgramFile(FileName));
}

platform::LocalTime TqelVantrellUpdaterDialogForm::GetFileTimestamp(const std::string& FileName) {
  platform::Files& files = GetPlatform().files;
  const std::string path = ProgramFile(FileName);
  // A missing file or an unreadable time gives kZeroDateTime. BuildUpdateReport checks for that
  // value before falling back to the App copy of vercheck.
  if (!files.FileExists(path)) return platform::kZeroDateTime;
  return files.ModificationTime(path).value_or(platform::kZeroDateTime);
}

int TqelVantrellUpdaterDialogForm::CompareFileVersions(const TFileVerRec& aServerVersion,
                                                       const TFileVerRec& aLocalVersion, const std::string& aFileName) {
  // The script updater is matched first, then the client program by name ignoring case; every
  // other file uses the base comparison.
  if (IsScriptUpdater(aFileName)) return CompareScriptUpdater();
  if (EqualsIgnoreCase(aFileName, kClientProgram)) return CompareClientProgram(aServerVersion);
  return TqelCustUpdaterDialogForm::CompareFileVersions(aServerVersion, aLocalVersion, aFileName);
}

// Reads the settings file itself, whatever the updater-starter check says:
// another program of the installation decides whether it may be updated.
int TqelVantrellUpdaterDialogForm::CompareScriptUpdater() {
  platform::Platform& platform = GetPlatform();
  IniFile settings(platform.files, GetInstallSettingsFileName());
  const std::string server_version = ServerVersionOfCurrentEntry();
  // cfvDownload stands unless a branch below replaces it.
  int result = cfvDownload;
  // Any value other than exactly "1", including a missing key, blocks the update.
  if (settings.ReadString(kSettingsSection, kUpdateReady, "") != "1") {
    ReportStatus("Error: Update cannot be installed.", kErrorLine);
    ReportStatus(settings.ReadString(kSettingsSection, kInstallerMessage, "Unknown Installer Error"), kShownRed);
    result = cfvBlocked;
  } else if (FileVersionAtLeast(platform.versions,
                                platform.files.ResolvePath(settings.ReadString(kSettingsSection, kApplocation, "")),
                                server_version)) {
    ReportStatus("You have the current version of Vantrell® Express.", kShown);
    result = cfvNoNewer | cfvDoNotRun;
  } else if (HeldBackByRollout(FCurrentFileOfInterest)) {
    // Also a copy fetched earlier waits: a lowered roll-out halts the
    // release where it has not been installed.
    result = cfvNoNewer | cfvDoNotRun;
  } else {
    const std::string local_copy = ProgramFile(kScriptUpdater);
    if (platform.files.FileExists(local_copy) &&
        FileVersionAtLeast(platform.versions, local_copy, server_version)) {
      // If ReportStatus raises, result stays cfvDownload, so the check below reports a download
      // instead.
      try {
        ReportStatus("Current version was downloaded earlier, but did not successfully run. It will be run now.",
                     kShownBold);
        result = cfvRunNow;
      } catch (const std::exception&) {
        // The line could not be given; the copy is fetched again instead.
      }
    }
    if (result == cfvDownload) ReportStatus("Newer version of Vantrell® Express is available for update.", kShownBold);
  }
  // Only a blocked update stops the remaining updating.
  SetContinueUpdating(result != cfvBlocked);
  return result;
}

int TqelVantrellUpdaterDialogForm::CompareClientProgram(const TFileVerRec& aServerVersion) {
  // A non-network installation never has its client fetched here.
  if (ReadInstallSetting(kNetworkInstall) != "1") return cfvNoNewer;
  platform::Files& files = GetPlatform().files;
  std::string root = ReadInstallSetting(kVantrellRoot);
  // The root gets a trailing delimiter, as InstallRootOf gives, before the relative name is
  // appended.
  if (root.empty() || (root.back() != '/' && root.back() != '\\')) root += '/';
  const std::string client = InstallationFile(files, root, "Admin\\Client\\VantrellExpress.exe");
  if (files.FileExists(client) && FileVersionAtLeast(GetPlatform().versions, client, aServerVersion.VersionStr)) {
    return cfvNoNewer;
  }
  if (!HeldBackByRollout(FCurrentFileOfInterest)) return cfvDownload;
  // When the rollout holds the release back, an existing local client keeps running, while a
  // missing one also gets cfvDoNotRun.
  return files.FileExists(ProgramFile(kClientProgram)) ? cfvNoNewer : cfvNoNewer | cfvDoNotRun;
}

}  // namespace qel
