// Runs that meet a folder in an unusual state: another run holding it, a
// save that a kill interrupted, a log planted as a link to a file outside.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "testing/files/whole_file.h"
#include "tests/e2e/program_fixture.h"

namespace qel::e2e {
namespace {

namespace fs = std::filesystem;

class ProgramHardeningTest : public ProgramTest {};

TEST_F(ProgramHardeningTest, ASecondCopyInTheSameFolderTouchesNothing) {
  // The first copy's hold on the folder, as a running program has it.
  const std::string lock_file = installation_->Updates("VantrellExpressUpdater.lock");
  const int first_copy = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(first_copy, 0);
  ASSERT_EQ(::flock(first_copy, LOCK_EX | LOCK_NB), 0);
  const files::FileSnapshot before = files::TakeSnapshot(installation_->root());

  const ProgramRun run = Run({"DEBUG"});
  ::close(first_copy);

  EXPECT_EQ(run.result.exit_status, 2) << run.output;
  EXPECT_NE(run.output.find("An update is already running in " + installation_->Updates() +
                            ". This copy ends without changing anything."),
            std::string::npos)
      << run.output;
  EXPECT_TRUE(files::Compare(before, files::TakeSnapshot(installation_->root())).empty());
  EXPECT_EQ(proxy_->Log().find("VantrellExpressUpdater.ini"), std::string::npos) << "no request was made";
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(ProgramHardeningTest, WhatAKilledRunLeftIsRemovedAtTheNextStartAndNothingElse) {
  // A save cut short, and the scratch files of a configuration download and
  // of a file download, which the killed run recorded before it made them.
  const std::vector<std::string> left = {installation_->Updates(".VantrellExpressUpdater_Local.ini.tmp31337-0"),
                                         installation_->Updates("temp43715.ini"), installation_->Updates("Temp")};
  for (const std::string& file : left) files::WriteTextFile(file, "FILE0RAN=TR");
  files::WriteTextFile(installation_->Updates("VantrellExpressUpdater.scratch"), "temp43715.ini\r\nTemp\r\n");
  // Named like the program's scratch files, but not made by it.
  const std::vector<std::string> kept = {installation_->Updates("temp123.ini.sig"),
                                         installation_->Updates("TEMP7.INI.SIG"), installation_->Updates("temp1.ini"),
                                         installation_->Updates(".notes.txt.tmp1-2")};
  for (const std::string& file : kept) files::WriteTextFile(file, "someone's");
  // Nothing to download: no download of this run reuses a scratch name.
  demo::PublishAtDefaultLocation(demo::Offer{}, nginx_->root());

  const ProgramRun run = Run();
  ASSERT_EQ(run.result.exit_status, 0) << run.output;

  for (const std::string& file : left) EXPECT_FALSE(fs::exists(file)) << file;
  for (const std::string& file : kept) EXPECT_EQ(files::ReadWholeFile(file), "someone's") << file;
  EXPECT_FALSE(fs::exists(installation_->Updates("VantrellExpressUpdater.scratch")));
  OnlyAlertReport("SUCCESS");
}

// A listed file named like a scratch file would be placed by one run and
// taken for a leftover by the next, every run.
TEST_F(ProgramHardeningTest, AnEntryNamedLikeAScratchFileIsRefused) {
  const std::string listed = temp_.File("listed.sig");
  files::WriteTextFile(listed, "a signature of someone's");
  demo::Offer offer = demo::StandardOffer("", companions_);
  offer.files.insert(offer.files.begin(), demo::OfferedFile{"temp123.ini.sig", listed, "", {}});
  demo::PublishAtDefaultLocation(offer, nginx_->root());

  const ProgramRun run = Run();
  EXPECT_EQ(run.result.exit_status, 1) << run.output;
  EXPECT_FALSE(fs::exists(installation_->Updates("temp123.ini.sig")));
  const std::string report = OnlyAlertReport("FAILURE");
  EXPECT_NE(report.find("Unsafe file name in Server Ini: temp123.ini.sig"), std::string::npos) << report;
}

TEST_F(ProgramHardeningTest, ALogPlantedAsALinkToAnOutsideFileIsNeverWritten) {
  const std::string outside = temp_.File("outside.txt");
  files::WriteTextFile(outside, "not the updater's");
  fs::create_symlink(outside, installation_->Log());

  const ProgramRun run = Run({"DEBUG"});

  EXPECT_EQ(files::ReadWholeFile(outside), "not the updater's");
  EXPECT_EQ(run.result.exit_status, 2) << run.output;
  EXPECT_NE(run.output.find(installation_->Log()), std::string::npos) << "the error names the log:\n" << run.output;
}

TEST_F(ProgramHardeningTest, TheUpdaterReplacesItselfUnderItsOwnNameAndStaysRunnable) {
  // A newer copy of the program: the same program with a marker after its
  // end, listed in another letter case.
  const std::string newer = temp_.File("newer-updater");
  fs::copy_file(demo::kBuiltProgram, newer);
  { std::ofstream(newer, std::ios::app) << "QEL-NEWER-COPY"; }
  demo::Offer offer = demo::StandardOffer();
  offer.files.insert(offer.files.begin(), demo::OfferedFile{"vantrellexpressupdater", newer, "9.9.9.9", {{"EXECUTE", "NEVER"}}});
  demo::PublishAtDefaultLocation(offer, nginx_->root());
  const fs::perms mode = fs::status(installation_->Program()).permissions();

  // Once replaced, the running program's file still names the installation's
  // files: the installation settings are found, and the update goes on.
  const ProgramRun first = Run();
  ASSERT_EQ(first.result.exit_status, 0) << first.output;
  EXPECT_EQ(OnlyAlertReport("SUCCESS").find("Update cannot be installed"), std::string::npos);

  EXPECT_TRUE(files::ReadWholeFile(installation_->Program()).ends_with("QEL-NEWER-COPY"));
  EXPECT_FALSE(fs::exists(installation_->Updates("vantrellexpressupdater"))) << "no second name";
  EXPECT_EQ(fs::status(installation_->Program()).permissions(), mode) << "still a program";
  const ProgramRun second = Run();
  EXPECT_EQ(second.result.exit_status, 0) << "the new copy starts:\n" << second.output;
}

TEST_F(ProgramHardeningTest, AFileThatCannotBePlacedFailsTheRun) {
  // A folder where the newer starter must go.
  fs::remove(installation_->Updates(demo::kStarter));
  fs::create_directory(installation_->Updates(demo::kStarter));

  const ProgramRun run = Run();
  EXPECT_EQ(run.result.exit_status, 1) << run.output;

  EXPECT_NE(run.output.find("There was a problem updating Vantrell Express."), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(installation_->Updates("Temp")));
  const std::string report = OnlyAlertReport("FAILURE");
  EXPECT_NE(report.find("Cannot replace " + installation_->Updates(demo::kStarter) + ": Is a directory"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("Successfully downloaded qelUpdaterStarter.exe"), std::string::npos) << report;
  EXPECT_EQ(report.find("VTX UPDATED"), std::string::npos) << report;
}

}  // namespace
}  // namespace qel::e2e
