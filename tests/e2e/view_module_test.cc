// The windows live in a module that the program opens only when it shows
// them: a run without a window maps none of Qt's libraries, and a run that
// would show windows without a usable or trustworthy module says so and
// changes nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testing/files/whole_file.h"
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
    for (const auto& entry : fs::directory_iterator(temp_.File("loader"))) trace += files::ReadWholeFile(entry.path());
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
  if (c.present) files::WriteTextFile(module, "not a module\n");
  installation_->WriteLocalIni({});
  const files::FileSnapshot before = files::TakeSnapshot(installation_->root());
  // Any display will do: the module is looked for before one is opened.
  extra_environment_.emplace_back("DISPLAY", ":97");

  const ProgramRun run = Run();

  EXPECT_EQ(run.result.exit_status, 2) << run.output;
  EXPECT_NE(run.output.find(std::string(c.message) + module), std::string::npos) << run.output;
  EXPECT_EQ(files::TakeSnapshot(installation_->root()), before);
  EXPECT_TRUE(Alerts().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableViewModuleTest,
                         ::testing::Values(UnusableModuleCase{"Missing", false, "was not found: looked for "},
                                           UnusableModuleCase{"Damaged", true, "Cannot load the dialogs' module "}),
                         [](const auto& info) { return std::string(info.param.name); });

// The module is code that the program runs: it is used only when nobody
// but the program's owner or root can have put it there or changed it.
struct ModuleTrustCase {
  const char* name;
  uid_t program_owner;
  uid_t module_owner;
  mode_t module_mode;
  // What the run says about the module, followed by the reason when it is
  // refused; "" when it is used (the file is then a damaged module that
  // cannot load, so that the run ends there).
  const char* refusal;
};

constexpr uid_t kRoot = 0;
constexpr uid_t kOtherUser = 65534;

class ViewModuleTrustTest : public ViewModuleTest, public ::testing::WithParamInterface<ModuleTrustCase> {};

TEST_P(ViewModuleTrustTest, AVisualRunUsesOnlyAModuleThatOnlyItsOwnerOrRootCanChange) {
  const ModuleTrustCase& c = GetParam();
  if (::geteuid() != kRoot) GTEST_SKIP() << "giving files to other users needs root";
  const std::string module = installation_->Updates(demo::kViewModule);
  const bool used = std::string(c.refusal).empty();
  if (used) {
    fs::remove(module);
    files::WriteTextFile(module, "not a module\n");
  }
  ASSERT_EQ(::chown(installation_->Program().c_str(), c.program_owner, c.program_owner), 0);
  ASSERT_EQ(::chown(module.c_str(), c.module_owner, c.module_owner), 0);
  ASSERT_EQ(::chmod(module.c_str(), c.module_mode), 0);
  installation_->WriteLocalIni({});
  const files::FileSnapshot before = files::TakeSnapshot(installation_->root());
  extra_environment_.emplace_back("DISPLAY", ":97");

  const ProgramRun run = Run();

  EXPECT_EQ(run.result.exit_status, 2) << run.output;
  const std::string said = used ? "Cannot load the dialogs' module " + module + ": "
                                : "The dialogs' module " + module + " is refused: " + c.refusal;
  EXPECT_NE(run.output.find(said), std::string::npos) << run.output;
  EXPECT_EQ(files::TakeSnapshot(installation_->root()), before);
  EXPECT_TRUE(Alerts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewModuleTrustTest,
    ::testing::Values(
        ModuleTrustCase{"WritableByItsGroup", kRoot, kRoot, 0775,
                        "users other than its owner may change it (mode 0775)."},
        ModuleTrustCase{"WritableByOthers", kRoot, kRoot, 0646,
                        "users other than its owner may change it (mode 0646)."},
        ModuleTrustCase{"OwnedByAnotherUser", kRoot, kOtherUser, 0755,
                        "it belongs to user 65534, neither to the program's owner (user 0) nor to root."},
        ModuleTrustCase{"OwnedByTheProgramsOwner", kOtherUser, kOtherUser, 0755, ""},
        ModuleTrustCase{"OwnedByRoot", kOtherUser, kRoot, 0644, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qel::e2e
