#pragma once

// The binary-patch runs, shared by the Linux program's tests and the
// Windows program's: the publisher makes the patch with the build's
// vtx-sign, nginx or a fault server serves it, and the program makes the
// new build from the one it has; a patch that fails in any way gives way to
// the whole file in the same run.
#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "signing/sha256.h"
#include "testing/demo/update_publisher.h"
#include "testing/files/whole_file.h"
#include "testing/fixtures/noise.h"
#include "testing/processes/child_process.h"
#include "tests/e2e/program_fixture.h"
#include "tests/e2e/routed_fault_server.h"

namespace qel::e2e {

inline constexpr char kPatchedTool[] = "tool.bin";
inline constexpr char kPatchFallbackLine[] = "The patch for tool.bin could not be used (";


// `ProgramFixture` runs the program; each scenario is given the run: the
// program once with DEBUG, against nginx directly or, given a server URL
// in the local INI, against that server.
template <typename ProgramFixture>
class PatchSteps : public ProgramFixture {
 protected:
  using RunProgram = std::function<ProgramRun()>;

  PatchSteps() {
    // Two builds of a file of 1 MiB that differ in a few places, the
    // earlier one installed.
    earlier_ = fixtures::Noise(1 << 20, 1);
    newer_ = earlier_.substr(0, 300000) + fixtures::Noise(6000, 2) + earlier_.substr(300000);
    newer_.replace(800000, 4000, fixtures::Noise(4000, 3));
    std::filesystem::create_directories(this->temp_.File("earlier"));
    files::WriteTextFile(this->temp_.File("earlier/") + kPatchedTool, earlier_);
    files::WriteTextFile(this->temp_.File("newer.bin"), newer_);
    files::WriteTextFile(this->installation_->Updates(kPatchedTool), earlier_);
  }

  void PatchMakesTheNewerBuild(const RunProgram& run) {
    Publish(Folder());
    RunAndExpectTheNewerBuild(run);
    EXPECT_EQ(NginxRequestsFor(PatchName()), 1);
    EXPECT_EQ(NginxRequestsFor(kPatchedTool), 0) << "the whole file is not fetched";
    EXPECT_THAT(Log(), ::testing::HasSubstr("Downloading a patch for tool.bin."));
    EXPECT_THAT(Log(), ::testing::Not(::testing::HasSubstr(kPatchFallbackLine)));
  }

  void SignedUpdateTakesThePatch(const RunProgram& run) {
    const demo::UpdatePublisher publisher(this->temp_.File("publisher.pem"));
    this->deployment_.update_signing_public_key = publisher.public_key();
    this->installation_->WriteDeployment(this->deployment_);
    Publish(Folder());
    const std::string configuration = Folder() + demo::kProgramName + ".ini";
    files::WriteTextFile(configuration, "MANIFESTVERSION=1\r\n" + files::ReadWholeFile(configuration));
    publisher.Sign(Folder());
    RunAndExpectTheNewerBuild(run);
    EXPECT_EQ(NginxRequestsFor(PatchName()), 1);
    EXPECT_EQ(NginxRequestsFor(kPatchedTool), 0);
    EXPECT_THAT(Log(), ::testing::HasSubstr("is signed by the deployment's key"));
  }

  // The patch on the server is not the one the configuration lists: the
  // same run fetches the whole file and says so once.
  void DamagedPatchGivesWay(const RunProgram& run) {
    Publish(Folder());
    std::string patch = files::ReadWholeFile(Folder() + PatchName());
    patch[patch.size() / 2] ^= 0x01;
    files::WriteTextFile(Folder() + PatchName(), patch);
    RunAndExpectTheNewerBuild(run);
    EXPECT_EQ(NginxRequestsFor(kPatchedTool), 1);
    const std::string log = Log();
    EXPECT_THAT(log, ::testing::HasSubstr(std::string(kPatchFallbackLine) + "the patch " + PatchName() +
                                          " is not the one its entry lists: its SHA-256 is"));
    EXPECT_EQ(log.find(kPatchFallbackLine), log.rfind(kPatchFallbackLine)) << "one line";
  }

  // A connection reset half-way through the patch: the whole file then
  // comes from the same server.
  void ResetDuringThePatchGivesWay(const RunProgram& run) {
    const std::string folder = this->temp_.File("fault-server");
    Publish(folder, false);
    RoutedFaultServer server(folder);
    server.SetFault("/" + PatchName(), RoutedFaultServer::Fault::kResetMidBody);
    this->installation_->WriteLocalIni({"CONSOLE=", "SERVERPATH=" + server.Url("/")});
    RunAndExpectTheNewerBuild(run);
    const std::vector<std::string> requests = server.Requests();
    EXPECT_THAT(requests, ::testing::Contains("GET /" + PatchName()));
    EXPECT_THAT(requests, ::testing::Contains(std::string("GET /") + kPatchedTool));
    EXPECT_THAT(Log(), ::testing::HasSubstr(std::string(kPatchFallbackLine) + "the patch " + PatchName() +
                                            " could not be downloaded"));
  }

 private:
  // The standard offer and the newer build of tool.bin in `folder`, with
  // digests and a patch from the earlier build.
  void Publish(const std::string& folder, bool at_default_location = true) {
    demo::Offer offer = demo::StandardOffer("", this->companions_);
    offer.files.push_back({kPatchedTool, this->temp_.File("newer.bin"), "2.0.0.0", {{"EXECUTE", "NEVER"}}});
    if (at_default_location) {
      demo::PublishAtDefaultLocation(offer, this->nginx_->root());
    } else {
      demo::Publish(offer, folder);
    }
    const std::string configuration = folder + "/" + demo::kProgramName + ".ini";
    VtxSign({"hash", configuration, folder});
    VtxSign({"patch", configuration, folder, this->temp_.File("earlier")});
  }
  // Runs the build's vtx-sign; fails the test unless it succeeds.
  void VtxSign(const std::vector<std::string>& arguments) {
    const std::string output = this->temp_.File("vtx-sign.txt");
    std::vector<std::string> argv{QEL_VTX_SIGN_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    processes::ChildProcess tool(argv, processes::CleanEnvironment(), output);
    ASSERT_EQ(tool.Wait(120000).exit_status, 0) << files::ReadWholeFile(output);
  }
  std::string Folder() const { return this->Served(demo::kLowerCaseServerFolder); }
  std::string PatchName() const {
    return std::string(kPatchedTool) + "." + signing::Sha256Hex(earlier_).substr(0, 16) + ".patch";
  }
  std::string Log() const { return files::ReadWholeFile(this->installation_->Log()); }
  // The requests nginx served for `name` in the offer's folder.
  int NginxRequestsFor(const std::string& name) const {
    int count = 0;
    for (const std::string& line : this->nginx_->Requests()) {
      count += line.find("GET " + std::string(demo::kLowerCaseServerFolder) + name + " ") != std::string::npos;
    }
    return count;
  }
  // A run that ends well with the newer build in place.
  void RunAndExpectTheNewerBuild(const RunProgram& run) {
    const ProgramRun done = run();
    ASSERT_EQ(done.result.exit_status, 0) << done.output;
    EXPECT_TRUE(files::ReadWholeFile(this->installation_->Updates(kPatchedTool)) == newer_)
        << "tool.bin is not the newer build";
    EXPECT_EQ(this->InstalledVersion(), demo::kOfferedVersion);
    this->ExpectNoScratchFiles();
  }

  std::string earlier_, newer_;
};

}  // namespace qel::e2e
