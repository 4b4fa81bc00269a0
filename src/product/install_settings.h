#pragma once

#include <string>
#include <string_view>

namespace qel {

namespace platform {
class Files;
class VersionResources;
}  // namespace platform

// The section of the installation settings file, and its keys.
inline constexpr char kSettingsSection[] = "Settings";
inline constexpr char kVantrellRoot[] = "VantrellRoot";
inline constexpr char kNetworkInstall[] = "Network_Install";
inline constexpr char kLocalNum[] = "Local_Num";
inline constexpr char kApplocation[] = "Applocation";
inline constexpr char kOldFileVersion[] = "Old_File_Version";
inline constexpr char kUpdateReady[] = "Update_Ready";
inline constexpr char kInstallerMessage[] = "Installer_Message";

// The message raised when the installation's local number is unknown.
inline constexpr char kLocalNumberNotFound[] = "LocalNumber not found in existing Admin\\Client\\install.ini";

// The installation root of a program folder given in its network form: the
// folder without its first path component named "Updates" (ignoring case,
// either delimiter), ending with a delimiter. "/srv/Vantrell/Updates/"
// gives "/srv/Vantrell/"; "C:\Updates\Vantrell\Updates\" gives
// "C:\Vantrell\Updates\"; a folder without such a component comes back as
// it is.
std::string InstallRootOf(std::string_view network_folder);

// The installation settings file of a program file: its path with the
// extension (from the last "." of the file name on) replaced by
// "Params.ini", or "Params.ini" appended when the name has no extension.
std::string InstallSettingsFileNameOf(std::string_view program_file);

// A file of the installation: `install_root` followed by `relative_name`
// (which may use "\" and any letter case, as "Admin\Client\install.ini"),
// resolved to an existing file where one matches. Never raises.
std::string InstallationFile(platform::Files& files, const std::string& install_root,
                             const std::string& relative_name);

// The version text of a file, "0.0.0.0" when it is missing or carries no
// readable version. Never raises.
std::string VersionTextOf(platform::Files& files, platform::VersionResources& versions, const std::string& path);

// What WriteInstallSettingsFile records about an installation.
struct InstallationFacts {
  std::string install_root;         // ends with a delimiter
  std::string installer_file_name;  // name of the installer file in the Admin folder
};

// Records the installation in section "Settings" of the INI file
// `file_name`, each key written at once, in this order: VantrellRoot,
// Network_Install (1), Local_Num (LocalNumber of "Admin\Client\install.ini"
// under the root), Applocation (the installer file's path), Old_File_Version
// (its version, "0.0.0.0" when missing), Update_Ready (1) and
// Installer_Message ("Installation Ready").
// Raises qel::Exception kLocalNumberNotFound when LocalNumber is missing, not
// a whole number or 0; the first two keys have then been written and the
// later ones keep their old values. Raises the INI file's error when the
// file cannot be written.
void WriteInstallSettingsFile(platform::Files& files, platform::VersionResources& versions,
                              const std::string& file_name, const InstallationFacts& facts);

}  // namespace qel
