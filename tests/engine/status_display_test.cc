// Status lines: where they go and the attributes they carry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/engine/engine_fixture.h"

namespace qel::engine_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using platform::Color;
using platform::StatusLine;

class StatusDisplayTest : public EngineTest {
 protected:
  // `visual` picks the visual or the console local ini; any extra `arguments`, such as DEBUG, go
  // to the dialog.
  std::unique_ptr<TestDialog> Dialog(bool visual, std::vector<std::string> arguments = {}) {
    if (visual) {
      UseVisualLocalIni();
    } else {
      UseConsoleLocalIni();
    }
    auto dialog = MakeDialog(std::move(arguments));
    dialog->InitializeIt();
    // Cleared so that lines logged during initialisation do not count in the tests.
    dialog->LogStrings()->Clear();
    return dialog;
  }
};

TEST_F(StatusDisplayTest, BoldAndRedStayOnForTheLinesAfter) {
  auto dialog = Dialog(true);
  dialog->ReportStatus("plain", kShown);
  // Bold stays on for the following kShown line, and red likewise from its own line on; once set,
  // neither is switched back off.
  dialog->ReportStatus("bold", kShownBold);
  dialog->ReportStatus("after bold", kShown);
  dialog->ReportStatus("red", kShownRed);
  dialog->ReportStatus("after red", kShown);
  EXPECT_THAT(dialog->Form().Lines("ProgressMemo"),
              ElementsAre(StatusLine{"plain", Color::kNavy, false}, StatusLine{"bold", Color::kNavy, true},
                          StatusLine{"after bold", Color::kNavy, true}, StatusLine{"red", Color::kRed, true},
                          StatusLine{"after red", Color::kRed, true}));
  // After the appends, the caret sits at the end of the text.
  EXPECT_EQ(dialog->Form().CaretPosition("ProgressMemo"), dialog->Form().TextLength("ProgressMemo"));
}

TEST_F(StatusDisplayTest, WhereALineGoes) {
  struct Case {
    bool visual_run;
    bool visual_line;
    bool debug;
    bool displayed;
    bool in_log_file;
  };
  // A line is displayed only when both the run and the line are visual; it reaches updater.log
  // only under DEBUG, whatever the visual flags.
  const Case cases[] = {
      {true, true, false, true, false},  {true, false, false, false, false}, {false, true, false, false, false},
      {false, false, false, false, false}, {true, true, true, true, true},   {false, true, true, false, true},
  };
  for (const Case& c : cases) {
    // Deleted per case so that a line written in an earlier case cannot satisfy this one.
    fakes.files.Delete("/program/updater.log");
    auto dialog = Dialog(c.visual_run, c.debug ? std::vector<std::string>{"DEBUG"} : std::vector<std::string>{});
    dialog->ReportStatus("the line", StatusLook{.visual = c.visual_line});
    const std::string where = "visual run " + std::to_string(c.visual_run) + ", visual line " +
                              std::to_string(c.visual_line) + ", debug " + std::to_string(c.debug);
    EXPECT_EQ(Contains(Shown(*dialog), "the line"), c.displayed) << where;
    // Every case logs the line, whether or not it is displayed or written to the file.
    EXPECT_THAT(Log(*dialog), ElementsAre("the line")) << where;
    EXPECT_EQ(fakes.files.Content("/program/updater.log").value_or("").find("the line") != std::string::npos,
              c.in_log_file)
        << where;
  }
}

TEST_F(StatusDisplayTest, EmptyTextAddsNothingAnywhere) {
  // DEBUG and VISUALDEBUG switch on the log file and more output, so an empty line has every
  // destination open to it.
  auto dialog = Dialog(true, {"DEBUG", "VISUALDEBUG"});
  const std::string log_before = *fakes.files.Content("/program/updater.log");
  const std::size_t boxes_before = view.Messages().size();
  // kErrorLine would switch the look to red; with empty text the look is left unchanged too.
  dialog->ReportStatus("", kErrorLine);
  EXPECT_THAT(Shown(*dialog), IsEmpty());
  EXPECT_THAT(Log(*dialog), IsEmpty());
  EXPECT_EQ(*fakes.files.Content("/program/updater.log"), log_before);
  EXPECT_EQ(view.Messages().size(), boxes_before);
  EXPECT_EQ(dialog->Form().CurrentColor("ProgressMemo"), Color::kNavy);
  EXPECT_FALSE(dialog->Form().CurrentBold("ProgressMemo"));
}

TEST_F(StatusDisplayTest, StopRequestIsLoggedButNotShown) {
  auto dialog = Dialog(true);
  // A stop requested before the update starts.
  dialog->SetStopping(true);
  dialog->UpdateNow();
  EXPECT_THAT(Log(*dialog), ElementsAre("Stopping update"));
  EXPECT_THAT(Shown(*dialog), IsEmpty());
  // Stopping before the update means no request is made at all.
  EXPECT_THAT(Requested(), IsEmpty());
}

}  // namespace
}  // namespace qel::engine_test
