/*
 * Runs commands in the Wine prefix, sets or clears the prefix's Internet proxy through registry
 * imports, and builds the Windows program fixture on a virtual X display. ImportRegistry writes a
 * .reg file into a scratch folder and imports it with Wine's reg through RunUnderWine. SystemProxy
 * sets the proxy when made and clears it when destroyed. The fixture constructor clears any proxy
 * first, so runs start direct. RunThroughTheErrorBox dismisses the update error's box with a click
 * and Enter.
 */
#include "tests/windows_e2e/windows_program_fixture.h"

#include <algorithm>
#include <utility>

#include "testing/demo/demo_installation.h"
#include "testing/displays/x_display_tools.h"
#include "testing/files/whole_file.h"
#include "testing/processes/child_process.h"

namespace qel::windows_e2e {
namespace {

constexpr char kInternetSettingsKey[] =
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]";

// Imports registry `lines` into the prefix through a .reg file.
void ImportRegistry(const std::vector<std::string>& lines, const std::vector<std::string>& environment,
                    const std::string& scratch_folder) {
  // The REGEDIT4 header and a blank line come first, and every line ends in CR LF.
  std::string text = "REGEDIT4\r\n\r\n";
  for (const auto& line : lines) text += line + "\r\n";
  // The name is fixed, so each import overwrites the previous file in that folder.
  const std::string file = scratch_folder + "/proxy-settings.reg";
  files::WriteTextFile(file, text);
  const std::string output = scratch_folder + "/reg-output.txt";
  const int status = RunUnderWine({"reg", "import", WindowsPath(file)}, environment, output);
  EXPECT_EQ(status, 0) << "reg import failed:\n" << files::ReadWholeFile(output);
}

}  // namespace

std::string WindowsPath(const std::string& path) {
  // Example: "/tmp/a/b" becomes "Z:\tmp\a\b"; only an absolute path gives a usable result, since
  // the drive is simply prefixed.
  std::string windows = "Z:" + path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

int RunUnderWine(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const std::string& output_file) {
  std::vector<std::string> command = {demo::kWineRun};
  command.insert(command.end(), argv.begin(), argv.end());
  processes::ChildProcess wine(command, environment, output_file);
  // A timeout fails the test but still returns whatever exit status the result holds.
  const processes::ChildResult result = wine.Wait(60000);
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
  // In a .reg file, "=-" deletes the value, so both entries go.
  ImportRegistry({kInternetSettingsKey, "\"ProxyEnable\"=-", "\"ProxyServer\"=-"}, environment, scratch_folder);
}

WindowsProgramTest::WindowsProgramTest()
    : ProgramTest(demo::kWindowsProgram, demo::WindowsCompanions(), {demo::kWineRun}) {
  xvfb_ = std::make_unique<displays::VirtualDisplay>(temp_.path());
  if (xvfb_->display().empty()) ADD_FAILURE() << "Xvfb did not start: " << xvfb_->Output();
  extra_environment_.emplace_back("DISPLAY", xvfb_->display());
  // Clears a proxy left by an earlier run, using the display so the shared Wine desktop gets it.
  SystemProxy::Remove(DisplayEnvironment(), temp_.path());
  // The program reads the authority under Wine, so it needs the Z: path.
  deployment_.ca_certificates = WindowsPath(certificates_.ca_file);
  installation_->WriteDeployment(deployment_);
}

std::vector<std::string> WindowsProgramTest::DisplayEnvironment() const {
  auto environment = processes::CleanEnvironment();
  processes::SetVariable(environment, "DISPLAY", xvfb_->display());
  return environment;
}

e2e::ProgramRun WindowsProgramTest::RunThroughTheErrorBox() {
  const std::string output = temp_.File("program-output.txt");
  processes::ChildProcess program({demo::kWineRun, installation_->Program()}, DisplayEnvironment(), output);
  const displays::XDisplayTools x(xvfb_->display(), temp_.path());
  std::string box;
  if (!displays::WaitFor([&] { return !(box = x.FindWindow("Updater$")).empty(); }, 60)) {
    ADD_FAILURE() << "no message box\n" << files::ReadWholeFile(output);
  } else {
    // A click gives the box the keyboard (there is no window manager);
    // Enter presses its default button, OK.
    x.ClickAt(box, 10, 10);
    x.Run({"xdotool", "key", "Return"});
  }
  // The wait runs even when no box appeared; output is read only after the program ends.
  e2e::ProgramRun run{program.Wait(30000), ""};
  run.output = files::ReadWholeFile(output);
  EXPECT_FALSE(run.result.timed_out) << run.output;
  return run;
}

std::string WithUnixLineEnds(std::string text) {
  // Erasing at `at` drops the CR; the search resumes on the LF, so "a\r\n\r\nb" becomes "a\n\nb".
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}

}  // namespace qel::windows_e2e
