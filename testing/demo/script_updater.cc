// The demo's script updater: the product's installer step. Run with "/s"
// (as the updater runs it), it installs its own version: it reads the
// installer file's path (`Applocation`, section [Settings]) from the
// updater's installation settings file beside it and replaces that file
// with a copy of itself, so the installation then reports this program's
// version. Exit status 300 means installed (the updater counts 260 to 65999
// as success), 1 means it could not install. Without "/s" it only says how
// it is meant to be run.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr int kInstalled = 300;
constexpr int kNotInstalled = 1;
constexpr char kSettingsFile[] = "VantrellExpressUpdaterParams.ini";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The value of `key` in section [Settings], names ignoring case; empty
// when there is none.
std::string ReadSetting(const fs::path& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  bool in_settings = false;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.starts_with("[")) {
      in_settings = Lower(line) == "[settings]";
      continue;
    }
    const auto equals = line.find('=');
    if (in_settings && equals != std::string::npos && Lower(Trim(line.substr(0, equals))) == Lower(key)) {
      return Trim(line.substr(equals + 1));
    }
  }
  return "";
}

// The installation writes Windows-style paths ("...\Admin\VTKARUEXP.exe");
// the last component is matched ignoring case, as on the system the paths
// come from.
fs::path ResolveInstallerPath(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  fs::path path(text);
  if (fs::exists(path)) return path;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(path.parent_path(), error)) {
    if (Lower(entry.path().filename().string()) == Lower(path.filename().string())) return entry.path();
  }
  return path;
}

int Install(const fs::path& self) {
  const fs::path settings = self.parent_path() / kSettingsFile;
  const std::string applocation = ReadSetting(settings, "Applocation");
  if (applocation.empty()) {
    std::cerr << "script updater: no Applocation in " << settings << "\n";
    return kNotInstalled;
  }
  const fs::path target = ResolveInstallerPath(applocation);
  const fs::path staged = target.string() + ".installing";
  std::error_code error;
  fs::copy_file(self, staged, fs::copy_options::overwrite_existing, error);
  if (!error) fs::rename(staged, target, error);
  if (error) {
    fs::remove(staged);
    std::cerr << "script updater: cannot install " << target << ": " << error.message() << "\n";
    return kNotInstalled;
  }
  std::cout << "script updater: installed " << target << "\n";
  return kInstalled;
}

}  // namespace

int main(int argc, char** argv) {
  const bool silent = argc > 1 && std::string(argv[1]) == "/s";
  if (!silent) {
    std::cout << "script updater: run me with /s to install.\n";
    return 0;
  }
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    std::cerr << "script updater: cannot find my own file: " << error.message() << "\n";
    return kNotInstalled;
  }
  return Install(self);
}
