// The Windows program loads no library from its own folder, where the
// update server's files land: a library planted there under the name of
// any library the program imports or loads is never loaded, though Wine is
// told to prefer such a library to its own as Windows does (a program
// beside it that loads the name does get the planted one). The visual run's
// case is in windows_visual_run_test.cc.
#include "tests/windows_e2e/planted_libraries.h"
#include "tests/windows_e2e/windows_program_fixture.h"

namespace qel::windows_e2e {
namespace {

class WindowsLibrarySearchTest : public WindowsProgramTest {};

TEST_F(WindowsLibrarySearchTest, ANonVisualRunLoadsNoLibraryFromTheProgramsFolder) {
  const PlantedLibraries planted(installation_->Program(), temp_.File("loaded-libraries"));
  ASSERT_NE(planted.LoadedByAProgramBesideThem(DisplayEnvironment()), "");
  for (const auto& variable : planted.Environment()) extra_environment_.push_back(variable);

  const e2e::ProgramRun run = RunWindows();

  ASSERT_EQ(run.result.exit_status, 0) << run.output;
  EXPECT_EQ(InstalledVersion(), demo::kOfferedVersion);
  OnlyAlertReport("SUCCESS");
  EXPECT_EQ(planted.Loaded(), "");
}

}  // namespace
}  // namespace qel::windows_e2e
