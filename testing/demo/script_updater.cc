// The demo's script updater: the product's installer step. It installs its
// own version: it reads the installer file's path (`Applocation`, section
// [Settings]) from the updater's installation settings file beside it and
// replaces that file with a copy of itself, so that the installation then
// reports this program's version. "/s" (silent, as the updater first runs
// it) only keeps it from saying so. Installing twice is harmless.
// Its outcome, as an installer of the product reports it: 300 (installed)
// in the exit-code file that a waited run names in QEL_EXIT_CODE_FILE, and
// exit status 0; not installed: exit status 1 and nothing in the file.
// Windows exit codes have 32 bits: there 300 is the exit code itself.
// When QEL_DEMO_START_RECORD names a file, each start appends its
// arguments there as one line, so that tests can count the starts.
// QEL_DEMO_INSTALL_PAUSE_MS makes it wait that long before it installs, so
// that a test can act while a run of the updater waits for it.
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int kInstalled = 0;
constexpr int kNotInstalled = 1;
constexpr int kInstalledCode = 300;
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

unsigned long ProcessId() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

// This program's own file.
fs::path SelfPath(std::error_code& error) {
#ifdef _WIN32
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length == path.size()) {
    error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
    return {};
  }
  path.resize(length);
  return fs::path(path);
#else
  return fs::read_symlink("/proc/self/exe", error);
#endif
}

int Install(const fs::path& self, bool silent) {
  const fs::path settings = self.parent_path() / kSettingsFile;
  const std::string applocation = ReadSetting(settings, "Applocation");
  if (applocation.empty()) {
    std::cerr << "script updater: no Applocation in " << settings << "\n";
    return kNotInstalled;
  }
  const fs::path target = ResolveInstallerPath(applocation);
  // Two instances may install at once: each stages a file of its own.
  const fs::path staged = target.string() + "." + std::to_string(ProcessId()) + ".installing";
  std::error_code error;
  fs::copy_file(self, staged, fs::copy_options::overwrite_existing, error);
  if (!error) fs::rename(staged, target, error);
  if (error) {
    fs::remove(staged);
    std::cerr << "script updater: cannot install " << target << ": " << error.message() << "\n";
    return kNotInstalled;
  }
  if (!silent) std::cout << "script updater: installed " << target << "\n";
  return kInstalled;
}

void RecordStart(int argc, char** argv) {
  const char* record = std::getenv("QEL_DEMO_START_RECORD");
  if (record == nullptr) return;
  std::ofstream out(record, std::ios::app);
  out << "start";
  for (int i = 1; i < argc; ++i) out << ' ' << argv[i];
  out << '\n';
}

void PauseWhenAsked() {
  const char* pause = std::getenv("QEL_DEMO_INSTALL_PAUSE_MS");
  if (pause != nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(pause)));
}

// The exit status that says "installed".
int ReportInstalled() {
#ifdef _WIN32
  return kInstalledCode;
#else
  const char* file = std::getenv("QEL_EXIT_CODE_FILE");
  if (file != nullptr) std::ofstream(file) << kInstalledCode << '\n';
  return kInstalled;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  RecordStart(argc, argv);
  PauseWhenAsked();
  const bool silent = argc > 1 && std::string(argv[1]) == "/s";
  std::error_code error;
  const fs::path self = SelfPath(error);
  if (error) {
    std::cerr << "script updater: cannot find my own file: " << error.message() << "\n";
    return kNotInstalled;
  }
  const int status = Install(self, silent);
  return status == kInstalled ? ReportInstalled() : status;
}
