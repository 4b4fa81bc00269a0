#include "tests/windows_e2e/windows_program_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "testing/demo/child_process.h"
#include "testing/demo/demo_installation.h"
#include "testing/demo/file_snapshot.h"

namespace qel::windows_e2e {
namespace {

constexpr char kInternetSettingsKey[] =
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]";

// Imports registry `lines` into the prefix through a .reg file.
void ImportRegistry(const std::vector<std::string>& lines, const std::vector<std::string>& environment,
                    const std::string& scratch_folder) {
  std::string text = "REGEDIT4\r\n\r\n";
  for (const auto& line : lines) text += line + "\r\n";
  const std::string file = scratch_folder + "/proxy-settings.reg";
  demo::WriteTextFile(file, text);
  const std::string output = scratch_folder + "/reg-output.txt";
  const int status = RunUnderWine({"reg", "import", WindowsPath(file)}, environment, output);
  EXPECT_EQ(status, 0) << "reg import failed:\n" << demo::ReadWholeFile(output);
}

}  // namespace

std::string WindowsPath(const std::string& path) {
  std::string windows = "Z:" + path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

std::string WinePrefix() {
  if (const char* prefix = std::getenv("QEL_WINEPREFIX")) return prefix;
  if (const char* deps = std::getenv("QEL_WINDOWS_DEPS")) return std::string(deps) + "/wine";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.cache/vantrell-windows-deps/wine";
}

int RunUnderWine(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const std::string& output_file) {
  std::vector<std::string> command = {demo::kWineRun};
  command.insert(command.end(), argv.begin(), argv.end());
  demo::ChildProcess wine(command, environment, output_file);
  const demo::ChildResult result = wine.Wait(60000);
  EXPECT_FALSE(result.timed_out) << argv.front() << " did not end under Wine";
  return result.exit_status;
}

SystemProxy::SystemProxy(const std::string& host_and_port, std::vector<std::string> environment,
                         std::string scratch_folder)
    : environment_(std::move(environment)), scratch_folder_(std::move(scratch_folder)) {
  ImportRegistry({kInternetSettingsKey, "\"ProxyEnable\"=dword:00000001", "\"ProxyServer\"=\"" + host_and_port + "\""},
                 environment_, scratch_folder_);
}

SystemProxy::~SystemProxy() { Remove(environment_, scratch_folder_); }

void SystemProxy::Remove(const std::vector<std::string>& environment, const std::string& scratch_folder) {
  ImportRegistry({kInternetSettingsKey, "\"ProxyEnable\"=-", "\"ProxyServer\"=-"}, environment, scratch_folder);
}

WindowsProgramTest::WindowsProgramTest()
    : ProgramTest(demo::kWindowsProgram, demo::WindowsCompanions(), {demo::kWineRun}) {
  xvfb_ = std::make_unique<demo::VirtualDisplay>(temp_.path());
  if (xvfb_->display().empty()) ADD_FAILURE() << "Xvfb did not start: " << xvfb_->Output();
  extra_environment_.emplace_back("DISPLAY", xvfb_->display());
  SystemProxy::Remove(DisplayEnvironment(), temp_.path());
  deployment_.ca_certificates = WindowsPath(certificates_.ca_file);
  installation_->WriteDeployment(deployment_);
}

std::vector<std::string> WindowsProgramTest::DisplayEnvironment() const {
  auto environment = demo::CleanEnvironment();
  demo::SetVariable(environment, "DISPLAY", xvfb_->display());
  return environment;
}

std::string WithUnixLineEnds(std::string text) {
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}

}  // namespace qel::windows_e2e
