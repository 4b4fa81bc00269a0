// Binary patches end to end: the publisher makes them with the build's
// vtx-sign, nginx or a fault server serves them, and the program makes the
// new build from the one it has; a patch that fails in any way gives way to
// the whole file in the same run.
#include <gmock/gmock.h>

#include <filesystem>

#include "signing/sha256.h"
#include "testing/demo/update_publisher.h"
#include "testing/files/whole_file.h"
#include "tests/e2e/program_fixture.h"
#include "tests/e2e/routed_fault_server.h"

namespace qel::e2e {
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

// Runs the build's vtx-sign; fails the test unless it succeeds.
void VtxSign(const std::vector<std::string>& arguments, const std::string& output_file) {
  std::vector<std::string> argv{QEL_VTX_SIGN_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  processes::ChildProcess tool(argv, processes::CleanEnvironment(), output_file);
  ASSERT_EQ(tool.Wait(120000).exit_status, 0) << files::ReadWholeFile(output_file);
}

class PatchProgramTest : public ProgramTest {
 protected:
  PatchProgramTest() {
    // Two builds of a file of 1 MiB that differ in a few places, the
    // earlier one installed.
    earlier_ = Noise(1 << 20, 1);
    newer_ = earlier_.substr(0, 300000) + Noise(6000, 2) + earlier_.substr(300000);
    newer_.replace(800000, 4000, Noise(4000, 3));
    fs::create_directories(temp_.File("earlier"));
    files::WriteTextFile(temp_.File("earlier/") + kTool, earlier_);
    files::WriteTextFile(temp_.File("newer.bin"), newer_);
    files::WriteTextFile(installation_->Updates(kTool), earlier_);
  }

  // The standard offer and the newer build of tool.bin in `folder`, with
  // digests and a patch from the earlier build.
  void Publish(const std::string& folder, bool at_default_location = true) {
    demo::Offer offer = demo::StandardOffer("", companions_);
    offer.files.push_back({kTool, temp_.File("newer.bin"), "2.0.0.0", {{"EXECUTE", "NEVER"}}});
    if (at_default_location) {
      demo::PublishAtDefaultLocation(offer, nginx_->root());
    } else {
      demo::Publish(offer, folder);
    }
    const std::string configuration = folder + "/" + demo::kProgramName + ".ini";
    VtxSign({"hash", configuration, folder}, temp_.File("vtx-sign.txt"));
    VtxSign({"patch", configuration, folder, temp_.File("earlier")}, temp_.File("vtx-sign.txt"));
  }
  std::string Folder() const { return Served(demo::kLowerCaseServerFolder); }
  std::string PatchName() const {
    return std::string(kTool) + "." + signing::Sha256Hex(earlier_).substr(0, 16) + ".patch";
  }
  std::string Log() const { return files::ReadWholeFile(installation_->Log()); }
  // The requests nginx served for `name` in the offer's folder.
  int NginxRequestsFor(const std::string& name) const {
    int count = 0;
    for (const std::string& line : nginx_->Requests()) {
      count += line.find("GET " + std::string(demo::kLowerCaseServerFolder) + name + " ") != std::string::npos;
    }
    return count;
  }
  // A run that ends well with the newer build in place.
  void RunAndExpectTheNewerBuild(Network network = Network::kThroughProxy) {
    const ProgramRun run = Run({"DEBUG"}, network);
    ASSERT_EQ(run.result.exit_status, 0) << run.output;
    EXPECT_TRUE(files::ReadWholeFile(installation_->Updates(kTool)) == newer_) << "tool.bin is not the newer build";
    EXPECT_EQ(InstalledVersion(), demo::kOfferedVersion);
    ExpectNoScratchFiles();
  }

  std::string earlier_, newer_;
};

TEST_F(PatchProgramTest, PatchMakesTheNewerBuildFromTheEarlierOne) {
  Publish(Folder());
  RunAndExpectTheNewerBuild();
  EXPECT_EQ(NginxRequestsFor(PatchName()), 1);
  EXPECT_EQ(NginxRequestsFor(kTool), 0) << "the whole file is not fetched";
  EXPECT_THAT(Log(), HasSubstr("Downloading a patch for tool.bin."));
  EXPECT_THAT(Log(), Not(HasSubstr(kFallbackLine)));
}

TEST_F(PatchProgramTest, SignedUpdateTakesThePatchToo) {
  const demo::UpdatePublisher publisher(temp_.File("publisher.pem"));
  deployment_.update_signing_public_key = publisher.public_key();
  installation_->WriteDeployment(deployment_);
  Publish(Folder());
  files::WriteTextFile(Folder() + demo::kProgramName + ".ini",
                       "MANIFESTVERSION=1\r\n" + files::ReadWholeFile(Folder() + demo::kProgramName + ".ini"));
  publisher.Sign(Folder());
  RunAndExpectTheNewerBuild();
  EXPECT_EQ(NginxRequestsFor(PatchName()), 1);
  EXPECT_EQ(NginxRequestsFor(kTool), 0);
  EXPECT_THAT(Log(), HasSubstr("is signed by the deployment's key"));
}

// The patch on the server is not the one the configuration lists: the
// same run fetches the whole file and says so once.
TEST_F(PatchProgramTest, DamagedPatchGivesWayToTheWholeFile) {
  Publish(Folder());
  std::string patch = files::ReadWholeFile(Folder() + PatchName());
  patch[patch.size() / 2] ^= 0x01;
  files::WriteTextFile(Folder() + PatchName(), patch);
  RunAndExpectTheNewerBuild();
  EXPECT_EQ(NginxRequestsFor(kTool), 1);
  const std::string log = Log();
  EXPECT_THAT(log, HasSubstr(std::string(kFallbackLine) + "the patch " + PatchName() +
                             " is not the one its entry lists: its SHA-256 is"));
  EXPECT_EQ(log.find(kFallbackLine), log.rfind(kFallbackLine)) << "one line";
}

// A connection reset half-way through the patch: the whole file then
// comes from the same server.
TEST_F(PatchProgramTest, ResetDuringThePatchGivesWayToTheWholeFile) {
  const std::string folder = temp_.File("fault-server");
  Publish(folder, false);
  RoutedFaultServer server(folder);
  server.SetFault("/" + PatchName(), RoutedFaultServer::Fault::kResetMidBody);
  installation_->WriteLocalIni({"CONSOLE=", "SERVERPATH=" + server.Url("/")});
  RunAndExpectTheNewerBuild(Network::kDirect);
  const std::vector<std::string> requests = server.Requests();
  EXPECT_THAT(requests, ::testing::Contains("GET /" + PatchName()));
  EXPECT_THAT(requests, ::testing::Contains(std::string("GET /") + kTool));
  EXPECT_THAT(Log(), HasSubstr(std::string(kFallbackLine) + "the patch " + PatchName() + " could not be downloaded"));
}

}  // namespace
}  // namespace qel::e2e
