// A run that ends while a new file it placed is running, as a power loss
// would end it: the next run does not take the new file for one that ran.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "testing/files/whole_file.h"
#include "tests/e2e/program_fixture.h"

namespace qel::e2e {
namespace {

namespace fs = std::filesystem;

class InterruptedRunTest : public ProgramTest {
 protected:
  std::string StartRecord() const { return temp_.path() + "/starts.txt"; }
  int Starts() const {
    std::ifstream record(StartRecord());
    int lines = 0;
    for (std::string line; std::getline(record, line);) ++lines;
    return lines;
  }
  // Kills every process that runs the program file `path`.
  static void KillEveryRunOf(const std::string& path) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::error_code error;
      const fs::path exe = fs::read_symlink(entry.path() / "exe", error);
      if (!error && exe == path) ::kill(std::stoi(entry.path().filename().string()), SIGKILL);
    }
  }
};

TEST_F(InterruptedRunTest, ANewInstallerKilledDuringItsRunRunsAgainNextTime) {
  // setup: an older program in the installation, which ran; a newer one on
  // offer, waited for.
  const std::string setup = installation_->Updates("setup");
  fs::copy_file(companions_.installer, setup);
  demo::Offer offer;
  offer.files.push_back(demo::OfferedFile{"setup", companions_.script_updater, demo::kOfferedVersion,
                                          {{"WAIT", "60000"}}});
  demo::PublishAtDefaultLocation(offer, nginx_->root());
  installation_->WriteLocalIni({"CONSOLE=", "FILE0RAN=TRUE"});
  extra_environment_ = {{"QEL_DEMO_START_RECORD", StartRecord()}, {"QEL_DEMO_INSTALL_PAUSE_MS", "60000"}};

  auto environment = processes::CleanEnvironment();
  for (const auto& [name, value] : extra_environment_) processes::SetVariable(environment, name, value);
  {
    processes::ChildProcess program({installation_->Program()}, environment, temp_.File("killed-run.txt"));
    for (int i = 0; i < 300 && Starts() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(Starts(), 1) << files::ReadWholeFile(temp_.File("killed-run.txt"));
    program.Signal(SIGKILL);
    program.Wait();
    KillEveryRunOf(setup);
  }
  EXPECT_EQ(VersionOf(setup), demo::kOfferedVersion) << "the new file was in place";
  EXPECT_TRUE(HasLine(LocalIniLines(), "FILE0RAN=FALSE"));

  extra_environment_ = {{"QEL_DEMO_START_RECORD", StartRecord()}};
  const ProgramRun next = Run({"DEBUG"}, Network::kDirect);
  EXPECT_EQ(next.result.exit_status, 0) << next.output;
  EXPECT_EQ(Starts(), 2) << "the new file ran again";
  EXPECT_EQ(files::ReadWholeFile(installation_->Log()).find("setup already ran."), std::string::npos);
  EXPECT_TRUE(HasLine(LocalIniLines(), "FILE0RAN=TRUE"));
}

}  // namespace
}  // namespace qel::e2e
