// One run in a real window: the program under Xvfb, Proceed pressed and the
// contact prompt answered with xdotool, a screenshot of the dialog saved in
// the build folder for people to look at. The test checks the outcome, not
// the pixels.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/form.h"
#include "product/contact_form.h"
#include "product/vantrell_updater_form.h"
#include "testing/displays/virtual_display.h"
#include "testing/displays/x_display_tools.h"
#include "testing/files/whole_file.h"
#include "tests/e2e/program_fixture.h"
#include "utils/text_utils.h"

namespace qel::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The centre of `element`, in the coordinates of its form's client area.
std::pair<int, int> Centre(const platform::FormModel& form, const std::string& element) {
  int left = 0;
  int top = 0;
  for (std::string name = element; !name.empty(); name = form.Parent(name)) {
    left += form.Bounds(name).left;
    top += form.Bounds(name).top;
  }
  return {left + form.Bounds(element).width / 2, top + form.Bounds(element).height / 2};
}

class ProgramVisualRunTest : public ProgramTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
      if (processes::FindOnPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    }
    xvfb_ = std::make_unique<displays::VirtualDisplay>(temp_.path());
    display_ = xvfb_->display();
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start: " << xvfb_->Output();
    x_ = std::make_unique<displays::XDisplayTools>(display_, temp_.path());
  }

  std::vector<std::string> DisplayEnvironment() const {
    auto environment = processes::CleanEnvironment();
    processes::SetVariable(environment, "DISPLAY", display_);
    return environment;
  }

  void Click(const std::string& window, std::pair<int, int> at) { x_->ClickAt(window, at.first, at.second); }

  void TypeInto(const std::string& window, std::pair<int, int> at, const std::string& text) {
    Click(window, at);
    x_->Type(text);
  }

  // Starts the program on the display, through the proxy, with its log.
  std::unique_ptr<processes::ChildProcess> StartProgram(const std::string& output) {
    auto environment = DisplayEnvironment();
    processes::SetVariable(environment, "http_proxy", "http://" + proxy_->HostAndPort());
    processes::SetVariable(environment, "LSAN_OPTIONS", LeakSanitizerOptions());
    return std::make_unique<processes::ChildProcess>(std::vector<std::string>{installation_->Program(), "DEBUG"},
                                                environment, output);
  }

  // The dialog's window, once it shows; empty when it never does.
  std::string AwaitDialog() {
    std::string id;
    displays::WaitFor([&] { return !(id = x_->FindWindow("Updater$")).empty(); }, 30);
    return id;
  }

  // Waits until the run has sent its alert, answering any message box
  // (it has the dialog's title and the focus) with Return on the way.
  bool AwaitAlertAnsweringBoxes(const std::string& dialog_window) {
    return displays::WaitFor(
        [&] {
          if (!Alerts().empty()) return true;
          for (const std::string& window : x_->FindWindows("Updater$")) {
            if (window != dialog_window) x_->Run({"xdotool", "key", "--window", window, "Return"});
          }
          return false;
        },
        60);
  }

  // Presses Close and waits for the program to end.
  processes::ChildResult CloseAndWait(const std::string& window, processes::ChildProcess& program) {
    std::this_thread::sleep_for(milliseconds(500));  // the outcome caption is painted
    Click(window, Centre(dialog_form_, "CloseBtn"));
    return program.Wait(30000);
  }

  // Runs the program until it has sent its alert (answering any box on
  // the way), then presses Close; each step that does not come fails the
  // test.
  void RunToTheAlertAndClose() {
    const std::string output = temp_.File("program-output.txt");
    const auto program = StartProgram(output);
    const std::string window = AwaitDialog();
    if (window.empty()) {
      ADD_FAILURE() << "no dialog appeared\n" << files::ReadWholeFile(output) << "\nXvfb:\n" << xvfb_->Output();
      return;
    }
    EXPECT_TRUE(AwaitAlertAnsweringBoxes(window)) << files::ReadWholeFile(installation_->Log());
    const processes::ChildResult result = CloseAndWait(window, *program);
    EXPECT_FALSE(result.timed_out) << "Close did not end the program\n" << files::ReadWholeFile(installation_->Log());
    EXPECT_EQ(result.exit_status, 0) << files::ReadWholeFile(output);
  }

  platform::FormModel dialog_form_{qelVantrellUpdaterDialogForm()};
  std::unique_ptr<displays::VirtualDisplay> xvfb_;
  std::string display_;
  std::unique_ptr<displays::XDisplayTools> x_;
};

TEST_F(ProgramVisualRunTest, ProceedAndContactPromptInstallTheUpdate) {
  installation_->WriteLocalIni({});
  fs::create_directories(installation_->root() + "/Utils");
  platform::FormModel prompt(ContactForm());
  const std::string output = temp_.File("program-output.txt");
  const auto program = StartProgram(output);

  const std::string window = AwaitDialog();
  ASSERT_FALSE(window.empty()) << "no dialog appeared\n" << files::ReadWholeFile(output) << "\nXvfb:\n" << xvfb_->Output();
  ASSERT_TRUE(displays::WaitFor(
      [&] {
        return files::ReadWholeFile(installation_->Log()).find("Newer version of Vantrell\u00ae Express is available") !=
               std::string::npos;
      },
      60))
      << files::ReadWholeFile(installation_->Log());

  // Proceed is enabled once the script updater is downloaded; until then a
  // press does nothing.
  std::string contact;
  ASSERT_TRUE(displays::WaitFor(
      [&] {
        Click(window, Centre(dialog_form_, "ProceedBitBtn"));
        std::this_thread::sleep_for(milliseconds(300));
        return !(contact = x_->FindWindow("Contact$")).empty();
      },
      60))
      << "the contact prompt did not appear\n"
      << files::ReadWholeFile(installation_->Log());
  TypeInto(contact, Centre(prompt, "ContactNameEdit"), kTypedContactName);
  TypeInto(contact, Centre(prompt, "EmailEdit"), kTypedContactEMail);
  Click(contact, Centre(prompt, "BitBtn1"));

  ASSERT_TRUE(displays::WaitFor(
      [&] { return !Alerts().empty() && files::ReadWholeFile(installation_->Log()).find("VTX UPDATED") != std::string::npos; },
      60))
      << files::ReadWholeFile(installation_->Log());
  std::this_thread::sleep_for(milliseconds(500));  // the outcome caption is painted
  x_->Screenshot(window, std::string(QEL_BUILD_DIR) + "/artifacts/visual-run.png");

  const processes::ChildResult result = CloseAndWait(window, *program);
  ASSERT_FALSE(result.timed_out) << "Close did not end the program";
  EXPECT_EQ(result.exit_status, 0) << files::ReadWholeFile(output);

  EXPECT_EQ(InstalledVersion(), demo::kOfferedVersion);
  ExpectNoScratchFiles();
  ExpectOneUploadWithTheTypedContact();
  const std::string contact_file = files::ReadWholeFile(installation_->root() + "/Utils/Contact.ini");
  EXPECT_NE(contact_file.find(std::string("Contact=") + kTypedContactName), std::string::npos) << contact_file;
  OnlyAlertReport("SUCCESS");
}

TEST_F(ProgramVisualRunTest, AListedProgramThatTimesOutLeavesADialogThatCloseEnds) {
  installation_->WriteLocalIni({});
  const std::string slow_tool = temp_.File("slow-tool.sh");
  files::WriteTextFile(slow_tool, "#!/bin/sh\nsleep 30\n");
  demo::Offer offer = demo::StandardOffer();
  offer.files.insert(offer.files.begin(), demo::OfferedFile{"SlowTool.exe", slow_tool, "1.0.0.0", {{"WAIT", "1000"}}});
  demo::PublishAtDefaultLocation(offer, nginx_->root());
  RunToTheAlertAndClose();

  EXPECT_EQ(VersionOf(installation_->Admin(demo::kInstaller)), demo::kInstalledVersion);
  const std::string report = OnlyAlertReport("FAILURE");
  EXPECT_NE(report.find("exceeded timeout setting and has been closed."), std::string::npos) << report;
  EXPECT_NE(report.find("*** FAILURE DETECTED IN UpdateNow"), std::string::npos) << report;
}

TEST_F(ProgramVisualRunTest, AFirstRunWithNothingToDoReportsTheInstallationsValues) {
  installation_->WriteLocalIni({});
  fs::copy_file(QEL_DEMO_SCRIPT_UPDATER_PATH, installation_->Admin(demo::kInstaller),
                fs::copy_options::overwrite_existing);
  RunToTheAlertAndClose();

  // The same values as a run without a window sends.
  const std::string report = OnlyAlertReport("FAILURE", "0042");
  EXPECT_TRUE(report.starts_with(std::string("CurrentVer=") + demo::kOfferedVersion + "\r\nPastVer=" +
                                 demo::kOfferedVersion + "\r\nLocalNum=0042\r\n"))
      << report;
}

}  // namespace
}  // namespace qel::e2e
