// The package: `cmake --install` lays out the program, the signing tool,
// the example deployment settings and the manual; the .deb that CPack
// builds unpacks into a program that updates an installation.
#include <filesystem>

#include "testing/files/whole_file.h"
#include "tests/e2e/program_fixture.h"

namespace qel::e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kProgramInPackage[] = "/usr/lib/vantrell-express-updater/VantrellExpressUpdater";
constexpr char kSigningTool[] = "/usr/bin/vtx-sign";
constexpr char kDocs[] = "/usr/share/doc/vantrell-express-updater/";

class ProgramPackageTest : public ProgramTest {
 protected:
  // Runs a tool to its end; fails the test unless it ends with 0.
  std::string Tool(const std::vector<std::string>& argv, int timeout_ms = 300000) {
    const std::string output = temp_.File("tool-output");
    fs::remove(output);
    processes::ChildProcess tool(argv, processes::CleanEnvironment(), output);
    const processes::ChildResult result = tool.Wait(timeout_ms);
    const std::string text = files::ReadWholeFile(output);
    EXPECT_EQ(result.exit_status, 0) << argv[0] << ":\n" << text;
    return text;
  }

  std::string BuildDebianPackage() {
    const std::string folder = temp_.File("package");
    Tool({"cpack", "--config", std::string(QEL_BUILD_DIR) + "/CPackConfig.cmake", "-G", "DEB", "-B", folder});
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".deb") return entry.path().string();
    }
    ADD_FAILURE() << "cpack made no .deb in " << folder;
    return "";
  }
};

TEST_F(ProgramPackageTest, InstallLaysOutProgramManualAndExampleSettings) {
  const std::string prefix = temp_.File("prefix");
  Tool({"cmake", "--install", QEL_BUILD_DIR, "--prefix", prefix + "/usr"});

  EXPECT_TRUE(fs::exists(prefix + kProgramInPackage));
  EXPECT_TRUE(fs::exists(prefix + kSigningTool));
  EXPECT_TRUE(fs::exists(prefix + kDocs + "manual.md"));
  const std::string example = files::ReadWholeFile(prefix + kDocs + "VantrellExpressUpdater_Deployment.ini.example");
  EXPECT_NE(example.find("[Deployment]"), std::string::npos);
  // Placeholders only: a deployment brings its own secrets.
  EXPECT_NE(example.find("CryptoPassphrase=<"), std::string::npos) << example;
  EXPECT_NE(example.find("AlertValidationValue=<"), std::string::npos) << example;
  EXPECT_NE(example.find("AlertAckText=<"), std::string::npos) << example;
}

TEST_F(ProgramPackageTest, DebianPackageUnpacksIntoAWorkingUpdater) {
  const std::string deb = BuildDebianPackage();
  ASSERT_FALSE(deb.empty());
  const std::string depends = Tool({"dpkg-deb", "--field", deb, "Depends"});
  for (const char* library : {"libcurl4", "libqt6widgets6", "libssl3"}) {
    EXPECT_NE(depends.find(library), std::string::npos) << depends;
  }
  const std::string root = temp_.File("unpacked");
  Tool({"dpkg-deb", "-x", deb, root});
  ASSERT_TRUE(fs::exists(root + kProgramInPackage));
  EXPECT_TRUE(fs::exists(root + kSigningTool));

  // The packaged program in place of the built one.
  fs::copy_file(root + kProgramInPackage, installation_->Program(), fs::copy_options::overwrite_existing);
  const ProgramRun run = Run();
  ASSERT_EQ(run.result.exit_status, 0) << run.output;
  EXPECT_EQ(InstalledVersion(), demo::kOfferedVersion);
  OnlyAlertReport("SUCCESS");
}

}  // namespace
}  // namespace qel::e2e
