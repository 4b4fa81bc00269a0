// The windows live in a module that the program opens only when it shows
// them: a run without a window maps none of Qt's libraries, and a run that
// would show windows without a usable module says so and changes nothing.
#include <filesystem>
#include <string>

#include "tests/e2e/program_fixture.h"

namespace qel::e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kInstalledModule[] = "/usr/lib/vantrell-express-updater/";

class ViewModuleTest : public ProgramTest {
 protected:
  // Everything the dynamic loader of the program and of the programs it
  // started wrote of the files it mapped.
  std::string LoaderTrace() const {
    std::string trace;
    for (const auto& entry : fs::directory_iterator(temp_.File("loader"))) trace += demo::ReadWholeFile(entry.path());
    return trace;
  }
};

TEST_F(ViewModuleTest, ARunWithoutAWindowMapsNoQtLibrary) {
  fs::create_directories(temp_.File("loader"));
  extra_environment_.emplace_back("LD_DEBUG", "files");
  extra_environment_.emplace_back("LD_DEBUG_OUTPUT", temp_.File("loader/trace"));

  const ProgramRun run = Run();

  ASSERT_EQ(run.result.exit_status, 0) << run.output;
  EXPECT_EQ(InstalledVersion(), demo::kOfferedVersion);
  const std::string trace = LoaderTrace();
  EXPECT_NE(trace.find("libcurl"), std::string::npos) << "the trace shows what the program maps";
  EXPECT_EQ(trace.find("libQt6"), std::string::npos);
  EXPECT_EQ(trace.find(demo::kViewModule), std::string::npos);
}

struct UnusableModuleCase {
  const char* name;
  bool present;  // a damaged file in its place (true), or none (false)
  const char* message;
};

class UnusableViewModuleTest : public ViewModuleTest, public ::testing::WithParamInterface<UnusableModuleCase> {};

TEST_P(UnusableViewModuleTest, AVisualRunSaysSoAndChangesNothing) {
  const UnusableModuleCase& c = GetParam();
  if (fs::exists(std::string(kInstalledModule) + demo::kViewModule)) {
    GTEST_SKIP() << "the package is installed on this machine, and its module would be found";
  }
  const std::string module = installation_->Updates(demo::kViewModule);
  fs::remove(module);
  if (c.present) demo::WriteTextFile(module, "not a module\n");
  installation_->WriteLocalIni({});
  const demo::FileSnapshot before = demo::TakeSnapshot(installation_->root());
  // Any display will do: the module is looked for before one is opened.
  extra_environment_.emplace_back("DISPLAY", ":97");

  const ProgramRun run = Run();

  EXPECT_EQ(run.result.exit_status, 2) << run.output;
  EXPECT_NE(run.output.find(std::string(c.message) + module), std::string::npos) << run.output;
  EXPECT_EQ(demo::TakeSnapshot(installation_->root()), before);
  EXPECT_TRUE(Alerts().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableViewModuleTest,
                         ::testing::Values(UnusableModuleCase{"Missing", false, "was not found: looked for "},
                                           UnusableModuleCase{"Damaged", true, "Cannot load the dialogs' module "}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qel::e2e
