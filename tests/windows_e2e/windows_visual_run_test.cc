// One run of the Windows program in a real window: under Wine on Xvfb,
// Proceed pressed, the contact prompt answered and Close pressed with
// xdotool, a screenshot of the screen saved in the build folder's artifacts
// for people to look at. The test checks the outcome, not the pixels.
#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

#include "platform/form.h"
#include "product/contact_form.h"
#include "product/vantrell_updater_form.h"
#include "testing/displays/x_display_tools.h"
#include "testing/files/whole_file.h"
#include "tests/windows_e2e/planted_libraries.h"
#include "tests/windows_e2e/windows_program_fixture.h"
#include "utils/text_utils.h"

namespace qel::windows_e2e {
namespace {

using std::chrono::milliseconds;

class WindowsVisualRunTest : public WindowsProgramTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"xdotool", "import"}) {
      if (processes::FindOnPath(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    }
    ASSERT_FALSE(xvfb_->display().empty());
    x_ = std::make_unique<displays::XDisplayTools>(xvfb_->display(), temp_.path());
  }

  // Clicks the centre of `element` of `form`, shown in `window`. Wine draws
  // the window's frame inside its X window: the client area sits within
  // borders as wide on every side, below the caption. Taken while the form
  // has the size it was shown with.
  void Click(const std::string& window, const platform::FormModel& form, const std::string& element) {
    std::map<std::string, int> geometry;
    std::istringstream lines(x_->Run({"xdotool", "getwindowgeometry", "--shell", window}));
    for (std::string line; std::getline(lines, line);) {
      const auto equals = line.find('=');
      if (equals != std::string::npos) geometry[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
    }
    const int border = (geometry["WIDTH"] - form.FormWidth()) / 2;
    int left = border + form.Bounds(element).width / 2;
    int top = geometry["HEIGHT"] - form.FormHeight() - border + form.Bounds(element).height / 2;
    for (std::string name = element; !name.empty(); name = form.Parent(name)) {
      left += form.Bounds(name).left;
      top += form.Bounds(name).top;
    }
    x_->ClickAt(window, left, top);
  }

  void TypeInto(const std::string& window, const platform::FormModel& form, const std::string& element,
                const std::string& text) {
    Click(window, form, element);
    x_->Type(text);
  }

  // A run that failed before its outcome leaves the screen as it was then.
  void TearDown() override {
    if (!xvfb_->display().empty() && !IsSkipped() && !screenshot_taken_) TakeScreenshot();
  }

  // The whole screen, into the build's artifacts, which CI keeps.
  void TakeScreenshot() {
    x_->Screenshot("root", std::string(QEL_BUILD_DIR) + "/artifacts/windows-dialog.png");
    screenshot_taken_ = true;
  }

  std::string Log() const { return files::ReadWholeFile(installation_->Log()); }

  // Runs the program in its window (DEBUG) with `environment`: presses
  // Proceed once the update can go on, answers the contact prompt, waits
  // for the outcome, saves the screenshot when `screenshot`, and presses
  // Close. Fails the test fatally when a step does not come.
  void ProceedToTheEnd(const std::vector<std::string>& environment, bool screenshot, processes::ChildResult* result) {
    const std::string output = temp_.File("program-output.txt");
    processes::ChildProcess program({demo::kWineRun, installation_->Program(), "DEBUG"}, environment, output);

    std::string window;
    ASSERT_TRUE(displays::WaitFor([&] { return !(window = x_->FindWindow("Updater$")).empty(); }, 30))
        << "no dialog appeared\n" << files::ReadWholeFile(output) << "\nXvfb:\n" << xvfb_->Output();
    // The log file is in the ANSI code page: only its ASCII part is matched.
    ASSERT_TRUE(displays::WaitFor([&] { return Log().find("Express is available") != std::string::npos; }, 60)) << Log();

    // Proceed is enabled once the script updater is downloaded; until then a
    // press does nothing. Once pressed, it asks for the contact details.
    std::string contact;
    ASSERT_TRUE(displays::WaitFor(
        [&] {
          Click(window, dialog_form_, "ProceedBitBtn");
          std::this_thread::sleep_for(milliseconds(300));
          return !(contact = x_->FindWindow("Contact$")).empty();
        },
        60))
        << "the contact prompt did not appear\n"
        << Log();
    const platform::FormModel prompt(ContactForm());
    TypeInto(contact, prompt, "ContactNameEdit", e2e::kTypedContactName);
    TypeInto(contact, prompt, "EmailEdit", e2e::kTypedContactEMail);
    Click(contact, prompt, "BitBtn1");
    ASSERT_TRUE(displays::WaitFor([&] { return !Alerts().empty() && Log().find("VTX UPDATED") != std::string::npos; }, 60))
        << Log();
    if (screenshot) {
      std::this_thread::sleep_for(milliseconds(500));  // the outcome caption is painted
      TakeScreenshot();
    }

    Click(window, dialog_form_, "CloseBtn");
    *result = program.Wait(30000);
    ASSERT_FALSE(result->timed_out) << "Close did not end the program\n" << Log();
    EXPECT_EQ(result->exit_status, 0) << files::ReadWholeFile(output);
  }

  platform::FormModel dialog_form_{qelVantrellUpdaterDialogForm()};
  std::unique_ptr<displays::XDisplayTools> x_;
  bool screenshot_taken_ = false;
};

TEST_F(WindowsVisualRunTest, ProceedAndContactPromptInstallTheUpdateAndCloseEndsTheProgram) {
  installation_->WriteLocalIni({});
  const std::string starts = temp_.File("script-updater-starts");
  auto environment = DisplayEnvironment();
  processes::SetVariable(environment, "QEL_DEMO_START_RECORD", WindowsPath(starts));

  processes::ChildResult result;
  ASSERT_NO_FATAL_FAILURE(ProceedToTheEnd(environment, true, &result));

  EXPECT_EQ(WithUnixLineEnds(files::ReadWholeFile(starts)), "start /s\n") << "one start, waited for, installed at once";
  EXPECT_EQ(InstalledVersion(), demo::kOfferedVersion);
  ExpectNoScratchFiles();
  ExpectOneUploadWithTheTypedContact();
  OnlyAlertReport("SUCCESS");
}

// The window's libraries (the rich-text control's among them) come from the
// system folder too, never from the program's (windows_library_search_test.cc).
TEST_F(WindowsVisualRunTest, LoadsNoLibraryFromTheProgramsFolder) {
  installation_->WriteLocalIni({});
  const PlantedLibraries planted(installation_->Program(), temp_.File("loaded-libraries"));
  auto environment = DisplayEnvironment();
  ASSERT_NE(planted.LoadedByAProgramBesideThem(environment), "");
  for (const auto& [name, value] : planted.Environment()) processes::SetVariable(environment, name, value);

  processes::ChildResult result;
  ASSERT_NO_FATAL_FAILURE(ProceedToTheEnd(environment, false, &result));

  EXPECT_EQ(InstalledVersion(), demo::kOfferedVersion);
  EXPECT_EQ(planted.Loaded(), "");
}

}  // namespace
}  // namespace qel::windows_e2e
