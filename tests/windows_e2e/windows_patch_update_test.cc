// Binary patches end to end with the Windows program under Wine: the same
// runs as the Linux program's.
#include "tests/e2e/patch_steps.h"
#include "tests/windows_e2e/windows_program_fixture.h"

namespace qel::windows_e2e {
namespace {

class WindowsPatchTest : public e2e::PatchSteps<WindowsProgramTest> {
 protected:
  e2e::ProgramRun RunWithLog() { return RunWindows({"DEBUG"}); }
};

TEST_F(WindowsPatchTest, PatchMakesTheNewerBuildFromTheEarlierOne) {
  PatchMakesTheNewerBuild([this] { return RunWithLog(); });
}

TEST_F(WindowsPatchTest, SignedUpdateTakesThePatchToo) {
  SignedUpdateTakesThePatch([this] { return RunWithLog(); });
}

TEST_F(WindowsPatchTest, DamagedPatchGivesWayToTheWholeFile) {
  DamagedPatchGivesWay([this] { return RunWithLog(); });
}

TEST_F(WindowsPatchTest, ResetDuringThePatchGivesWayToTheWholeFile) {
  ResetDuringThePatchGivesWay([this] { return RunWithLog(); });
}

}  // namespace
}  // namespace qel::windows_e2e
