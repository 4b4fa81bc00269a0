// The Windows program under Wine with binary patches: it makes the newer
// build from the one it has, and a patch that is not the listed one gives
// way to the whole file in the same run.
#include <gmock/gmock.h>

#include <filesystem>

#include "signing/sha256.h"
#include "testing/demo/update_publisher.h"
#include "testing/files/whole_file.h"
#include "tests/windows_e2e/windows_program_fixture.h"

namespace qel::windows_e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kTool[] = "tool.bin";
constexpr char kFallbackLine[] = "The patch for tool.bin could not be used (";

// Bytes that do not compress on their own.
std::string Noise(std::size_t count, unsigned seed) {
  std::string bytes(count, '\0');
  unsigned state = seed * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

class WindowsPatchTest : public WindowsProgramTest {
 protected:
  WindowsPatchTest() {
    earlier_ = Noise(1 << 20, 1);
    newer_ = earlier_.substr(0, 300000) + Noise(6000, 2) + earlier_.substr(300000);
    fs::create_directories(temp_.File("earlier"));
    files::WriteTextFile(temp_.File("earlier/") + kTool, earlier_);
    files::WriteTextFile(temp_.File("newer.bin"), newer_);
    files::WriteTextFile(installation_->Updates(kTool), earlier_);
    demo::Offer offer = demo::StandardOffer("", companions_);
    offer.files.push_back({kTool, temp_.File("newer.bin"), "2.0.0.0", {{"EXECUTE", "NEVER"}}});
    demo::PublishAtDefaultLocation(offer, nginx_->root());
    const std::string configuration = Folder() + demo::kProgramName + ".ini";
    VtxSign({"hash", configuration, Folder()});
    VtxSign({"patch", configuration, Folder(), temp_.File("earlier")});
  }
  void VtxSign(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{QEL_VTX_SIGN_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    processes::ChildProcess tool(argv, processes::CleanEnvironment(), temp_.File("vtx-sign.txt"));
    ASSERT_EQ(tool.Wait(120000).exit_status, 0) << files::ReadWholeFile(temp_.File("vtx-sign.txt"));
  }
  std::string Folder() const { return Served(demo::kLowerCaseServerFolder); }
  std::string PatchName() const {
    return std::string(kTool) + "." + signing::Sha256Hex(earlier_).substr(0, 16) + ".patch";
  }
  int NginxRequestsFor(const std::string& name) const {
    int count = 0;
    for (const std::string& line : nginx_->Requests()) {
      count += line.find("GET " + std::string(demo::kLowerCaseServerFolder) + name + " ") != std::string::npos;
    }
    return count;
  }
  // A run that ends well with the newer build in place; its log.
  std::string RunAndExpectTheNewerBuild() {
    const e2e::ProgramRun run = RunWindows({"DEBUG"});
    EXPECT_EQ(run.result.exit_status, 0) << run.output;
    EXPECT_TRUE(files::ReadWholeFile(installation_->Updates(kTool)) == newer_) << "tool.bin is not the newer build";
    EXPECT_EQ(InstalledVersion(), demo::kOfferedVersion);
    ExpectNoScratchFiles();
    return files::ReadWholeFile(installation_->Log());
  }

  std::string earlier_, newer_;
};

TEST_F(WindowsPatchTest, PatchMakesTheNewerBuildFromTheEarlierOne) {
  const std::string log = RunAndExpectTheNewerBuild();
  EXPECT_EQ(NginxRequestsFor(PatchName()), 1);
  EXPECT_EQ(NginxRequestsFor(kTool), 0) << "the whole file is not fetched";
  EXPECT_THAT(log, HasSubstr("Downloading a patch for tool.bin."));
  EXPECT_THAT(log, Not(HasSubstr(kFallbackLine)));
}

TEST_F(WindowsPatchTest, SignedUpdateTakesThePatchToo) {
  const demo::UpdatePublisher publisher(temp_.File("publisher.pem"));
  deployment_.update_signing_public_key = publisher.public_key();
  installation_->WriteDeployment(deployment_);
  const std::string configuration = Folder() + demo::kProgramName + ".ini";
  files::WriteTextFile(configuration, "MANIFESTVERSION=1\r\n" + files::ReadWholeFile(configuration));
  publisher.Sign(Folder());
  const std::string log = RunAndExpectTheNewerBuild();
  EXPECT_EQ(NginxRequestsFor(PatchName()), 1);
  EXPECT_EQ(NginxRequestsFor(kTool), 0);
  EXPECT_THAT(log, HasSubstr("is signed by the deployment's key"));
}

TEST_F(WindowsPatchTest, DamagedPatchGivesWayToTheWholeFile) {
  std::string patch = files::ReadWholeFile(Folder() + PatchName());
  patch[patch.size() / 2] ^= 0x01;
  files::WriteTextFile(Folder() + PatchName(), patch);
  const std::string log = RunAndExpectTheNewerBuild();
  EXPECT_EQ(NginxRequestsFor(kTool), 1);
  EXPECT_THAT(log, HasSubstr(std::string(kFallbackLine) + "the patch " + PatchName() + " is not the one"));
  EXPECT_EQ(log.find(kFallbackLine), log.rfind(kFallbackLine)) << "one line";
}

}  // namespace
}  // namespace qel::windows_e2e
