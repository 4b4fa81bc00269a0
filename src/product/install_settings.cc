/*
 * Works out installation paths from a program's network folder and file name, and writes the
 * installation's settings section. InstallRootOf removes the first "Updates" path component.
 * InstallSettingsFileNameOf names the settings file after the program. WriteInstallSettingsFile
 * reads the local number from the installation's install.ini, finds the installer under Admin, and
 * records its path and version. It relies on InstallationFile to resolve paths and on
 * VersionTextOf to read versions.
 */
#include "product/install_settings.h"

#include "platform/error.h"
#include "platform/files.h"
#include "utils/file_version.h"
#include "utils/ini_file.h"
#include "utils/text_utils.h"

namespace qel {
namespace {

bool IsDelimiter(char c) { return c == '/' || c == '\\'; }

// Index of the delimiter that opens the first component named "Updates",
// or npos.
std::size_t FindUpdatesComponent(std::string_view folder) {
  constexpr std::string_view kUpdates = "updates";
  // The bound keeps room for a delimiter and the seven letters. In "/srv/Vantrell/Updates/", the
  // delimiter at index 13 is followed by "Updates", so 13 is returned.
  for (std::size_t i = 0; i + 1 + kUpdates.size() <= folder.size(); ++i) {
    if (!IsDelimiter(folder[i])) continue;
    const std::size_t end = i + 1 + kUpdates.size();
    if (!EqualsIgnoreCase(folder.substr(i + 1, kUpdates.size()), kUpdates)) continue;
    // The letters must end the string or be followed by a delimiter, so "/UpdatesOld" is no match.
    if (end == folder.size() || IsDelimiter(folder[end])) return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::string InstallRootOf(std::string_view network_folder) {
  std::string root(network_folder);
  const std::size_t at = FindUpdatesComponent(root);
  // Only the delimiter before the component and its letters are erased. "/srv/Updates" becomes
  // "/srv", and the next line gives "/srv/".
  if (at != std::string::npos) root.erase(at, 1 + std::string_view("Updates").size());
  // An empty folder comes back as "/".
  if (root.empty() || !IsDelimiter(root.back())) root += '/';
  return root;
}

std::string InstallSettingsFileNameOf(std::string_view program_file) {
  const std::size_t name_start = program_file.find_last_of("/\\") + 1;  // npos + 1 == 0
  const std::size_t dot = program_file.rfind('.');
  // A dot before the last delimiter belongs to a folder. "dir.v2/prog" gives
  // "dir.v2/progParams.ini", and "C:\App\Prog.exe" gives "C:\App\ProgParams.ini".
  const bool has_extension = dot != std::string_view::npos && dot >= name_start;
  return std::string(has_extension ? program_file.substr(0, dot) : program_file) + "Params.ini";
}

std::string InstallationFile(platform::Files& files, const std::string& install_root,
                             const std::string& relative_name) {
  return files.ResolvePath(install_root + relative_name);
}

std::string VersionTextOf(platform::Files& files, platform::VersionResources& versions, const std::string& path) {
  // The path is checked as given and resolved only for reading the version.
  if (!files.FileExists(path)) return "0.0.0.0";
  return FileVersionText(versions, files.ResolvePath(path));
}

void WriteInstallSettingsFile(platform::Files& files, platform::VersionResources& versions,
                              const std::string& file_name, const InstallationFacts& facts) {
  // The keys are written in one save; a missing local number stops the
  // writing after the first two, as one write per key would have.
  IniFile settings(files, file_name);
  std::vector<std::pair<std::string, std::string>> entries = {{kVantrellRoot, facts.install_root},
                                                              {kNetworkInstall, "1"}};
  IniFile install_ini(files, InstallationFile(files, facts.install_root, "Admin\\Client\\install.ini"));
  // The default of 0 makes a missing key and an explicit 0 take the same branch.
  const int local_number = install_ini.ReadInteger("Settings", "LocalNumber", 0);
  if (local_number == 0) {
    // At this point `entries` holds only VantrellRoot and Network_Install.
    settings.WriteStrings(kSettingsSection, entries);
    throw Exception(kLocalNumberNotFound);
  }
  const std::string installer = InstallationFile(files, facts.install_root, "Admin\\" + facts.installer_file_name);
  entries.insert(entries.end(), {{kLocalNum, std::to_string(local_number)},
                                 {kApplocation, installer},
                                 {kOldFileVersion, VersionTextOf(files, versions, installer)},
                                 {kUpdateReady, "1"},
                                 {kInstallerMessage, "Installation Ready"}});
  settings.WriteStrings(kSettingsSection, entries);
}

}  // namespace qel
