// Binary patches end to end with the Linux program.
#include "tests/e2e/patch_steps.h"

namespace qel::e2e {
namespace {

// Binds the shared patch steps to ProgramTest, so each test hands its step a lambda that runs the
// program once with DEBUG.
class PatchProgramTest : public PatchSteps<ProgramTest> {
 protected:
  ProgramRun RunThroughTheProxy() { return Run({"DEBUG"}); }
  // Skips tinyproxy, so the program meets the server's own connection ending rather than the
  // proxy's.
  ProgramRun RunDirect() { return Run({"DEBUG"}, Network::kDirect); }
};

TEST_F(PatchProgramTest, PatchMakesTheNewerBuildFromTheEarlierOne) {
  PatchMakesTheNewerBuild([this] { return RunThroughTheProxy(); });
}

TEST_F(PatchProgramTest, SignedUpdateTakesThePatchToo) {
  SignedUpdateTakesThePatch([this] { return RunThroughTheProxy(); });
}

TEST_F(PatchProgramTest, DamagedPatchGivesWayToTheWholeFile) {
  DamagedPatchGivesWay([this] { return RunThroughTheProxy(); });
}

// The reset must reach the program as a reset, so this one case runs direct.
TEST_F(PatchProgramTest, ResetDuringThePatchGivesWayToTheWholeFile) {
  ResetDuringThePatchGivesWay([this] { return RunDirect(); });
}

}  // namespace
}  // namespace qel::e2e
