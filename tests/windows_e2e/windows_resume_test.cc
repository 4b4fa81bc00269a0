// The Windows program under Wine continues a large listed file whose
// transfer is cut, against nginx behind a relay that cuts its answers: the
// same runs as the Linux program's.
#include "testing/processes/child_process.h"
#include "tests/e2e/resume_steps.h"
#include "tests/windows_e2e/windows_program_fixture.h"

namespace qel::windows_e2e {
namespace {

using WindowsResumeTest = e2e::ResumeSteps<WindowsProgramTest>;

TEST_P(WindowsResumeTest, TheCutFileArrivesWholeWithLittleMoreThanItsBytesSent) {
  if (processes::FindOnPath("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
  // A run that fails ends in the update error's box, which waits for OK;
  // its log then stays for the next run's DEBUG lines.
  CutFileArrivesWhole([this](int expected_status) {
    return expected_status == 0 ? RunWindows({"DEBUG"}, 180000) : RunThroughTheErrorBox();
  });
}

INSTANTIATE_TEST_SUITE_P(Cuts, WindowsResumeTest, ::testing::ValuesIn(e2e::ResumeCases()), e2e::ResumeCaseName);

}  // namespace
}  // namespace qel::windows_e2e
