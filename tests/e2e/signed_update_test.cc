// Signed updates end to end: the publisher signs with the build's vtx-sign,
// nginx serves, the program verifies. A signed update installs; a wrong
// key, a missing signature, a replayed older configuration and an expired
// one are refused; and no single changed byte of the configuration, its
// signature or a listed file gets anything installed or run.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>

#include <unistd.h>

#include <gmock/gmock.h>

#include "signing/base64.h"
#include "signing/signing_key.h"
#include "testing/demo/update_publisher.h"
#include "testing/files/whole_file.h"
#include "tests/e2e/program_fixture.h"
#include "utils/text_utils.h"

namespace qel::e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kRefused[] = "Connected to server at default location - configuration file ";

class SignedProgramTest : public ProgramTest {
 protected:
  SignedProgramTest() : publisher_(temp_.File("publisher.pem")) {
    deployment_.update_signing_public_key = publisher_.public_key();
    installation_->WriteDeployment(deployment_);
    PublishSigned(5);
    extra_environment_.emplace_back("QEL_DEMO_START_RECORD", StartRecord());
  }

  // The standard offer at the default location (the only one the
  // installation knows), with its MANIFESTVERSION and EXPIRES, signed.
  void PublishSigned(int manifest_version, const std::string& expires = "") {
    demo::Offer offer = demo::StandardOffer("", companions_);
    offer.extra_lines.push_back("MANIFESTVERSION=" + std::to_string(manifest_version));
    if (!expires.empty()) offer.extra_lines.push_back("EXPIRES=" + expires);
    demo::PublishAtDefaultLocation(offer, nginx_->root());
    publisher_.Sign(Folder());
  }
  std::string Folder() const { return Served(demo::kLowerCaseServerFolder); }
  std::string Configuration() const { return Folder() + demo::kProgramName + ".ini"; }
  std::string StartRecord() const { return temp_.path() + "/script-updater-starts.txt"; }
  // How often the script updater has started.
  int Starts() const {
    std::ifstream record(StartRecord());
    int lines = 0;
    for (std::string line; std::getline(record, line);) ++lines;
    return lines;
  }
  // The files that the run changed in the installation, besides the
  // program's own state files.
  std::vector<std::string> ChangedSince(const files::FileSnapshot& before) const {
    std::vector<std::string> changed;
    for (const auto& change : files::Compare(before, files::TakeSnapshot(installation_->root()))) {
      const std::string name = fs::path(change.path).filename().string();
      const bool state = name == std::string(demo::kProgramName) + "_Local.ini" ||
                         name == std::string(demo::kProgramName) + "Params.ini" ||
                         name == std::string(demo::kProgramName) + ".log" ||
                         name == std::string(demo::kProgramName) + ".lock";
      if (!state) changed.push_back(change.path);
    }
    return changed;
  }

  // A refused run without a window: status 1, the reason on standard error
  // and in the log, nothing installed or run.
  void ExpectRefused(const std::string& reason) {
    const files::FileSnapshot before = files::TakeSnapshot(installation_->root());
    const int starts_before = Starts();
    const ProgramRun run = Run({"DEBUG"});
    EXPECT_EQ(run.result.exit_status, 1) << run.output;
    EXPECT_NE(run.output.find(kRefused + reason), std::string::npos) << run.output;
    const std::string log = files::ReadWholeFile(installation_->Log());
    EXPECT_NE(log.find(reason), std::string::npos) << log;
    EXPECT_THAT(ChangedSince(before), ::testing::IsEmpty());
    EXPECT_EQ(Starts(), starts_before);
  }

  demo::UpdatePublisher publisher_;
};

TEST_F(SignedProgramTest, SignedUpdateInstallsAndKeepsItsVersion) {
  const ProgramRun run = Run({"DEBUG"});
  ASSERT_EQ(run.result.exit_status, 0) << run.output;
  EXPECT_EQ(InstalledVersion(), demo::kOfferedVersion);
  EXPECT_EQ(Starts(), 1);
  EXPECT_TRUE(HasLine(LocalIniLines(), "SIGNEDMANIFESTVERSION=5"));
  const std::string log = files::ReadWholeFile(installation_->Log());
  EXPECT_NE(log.find("is signed by the deployment's key (MANIFESTVERSION 5)"), std::string::npos) << log;
  EXPECT_EQ(log.find("not signed"), std::string::npos) << log;
  ExpectNoScratchFiles();
}

TEST_F(SignedProgramTest, ConfigurationSignedWithAnotherKeyIsRefused) {
  const demo::UpdatePublisher stranger(temp_.File("stranger.pem"));
  stranger.Sign(Folder());
  ExpectRefused("signature does not verify: the signature is not the deployment key's signature");
}

TEST_F(SignedProgramTest, ConfigurationWithoutItsSignatureIsRefused) {
  fs::remove(Configuration() + ".sig");
  ExpectRefused("signature does not verify: its signature file could not be downloaded");
}

TEST_F(SignedProgramTest, ExpiredConfigurationIsRefused) {
  // Signed while it was current (the tool refuses to sign a stale one), and
  // served after its time.
  PublishSigned(6, "2099-01-01T00:00:00Z");
  std::string configuration = files::ReadWholeFile(Configuration());
  configuration.replace(configuration.find("2099"), 4, "2026");
  files::WriteTextFile(Configuration(), configuration);
  const signing::SigningKey key = signing::SigningKey::FromPem(files::ReadWholeFile(publisher_.key_file()));
  files::WriteTextFile(Configuration() + ".sig", signing::EncodeBase64(key.Sign(configuration)) + "\n");
  ExpectRefused("is stale: it expired at 2026-01-01T00:00:00Z");
}

TEST_F(SignedProgramTest, ReplayedOlderConfigurationIsRefused) {
  PublishSigned(4);
  const std::string old_configuration = files::ReadWholeFile(Configuration());
  const std::string old_signature = files::ReadWholeFile(Configuration() + ".sig");
  PublishSigned(5);
  ASSERT_EQ(Run().result.exit_status, 0);
  ASSERT_EQ(InstalledVersion(), demo::kOfferedVersion);
  ASSERT_TRUE(HasLine(LocalIniLines(), "SIGNEDMANIFESTVERSION=5"));
  // Served again, as by someone who kept the older files.
  files::WriteTextFile(Configuration(), old_configuration);
  files::WriteTextFile(Configuration() + ".sig", old_signature);
  ExpectRefused("is a rollback: its MANIFESTVERSION 4 is lower than 5");
}

// Signed mode fails closed: what would take the key away without a word
// ends the run or refuses the update.
TEST_F(SignedProgramTest, KeyInASecondDeploymentSectionEndsTheRunBeforeAnything) {
  const std::string deployment = installation_->Updates(std::string(demo::kProgramName) + "_Deployment.ini");
  std::vector<std::string> lines = SplitLines(files::ReadWholeFile(deployment));
  const auto key = std::find_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.starts_with("UpdateSigningPublicKey="); });
  ASSERT_NE(key, lines.end());
  const std::string key_line = *key;
  lines.erase(key);
  lines.insert(lines.end(), {"[Deployment]", key_line});
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  files::WriteTextFile(deployment, text);
  const files::FileSnapshot before = files::TakeSnapshot(installation_->root());

  const ProgramRun run = Run();
  EXPECT_EQ(run.result.exit_status, 2) << run.output;
  EXPECT_NE(run.output.find("The deployment settings cannot be used: The section [Deployment] in " + deployment +
                            " stands more than once"),
            std::string::npos)
      << run.output;
  EXPECT_THAT(ChangedSince(before), ::testing::IsEmpty());
  EXPECT_EQ(proxy_->Log().find(".ini"), std::string::npos) << "nothing is fetched";
  EXPECT_EQ(Starts(), 0);
}

TEST_F(SignedProgramTest, UnreadableDeploymentSettingsEndTheRunBeforeAnything) {
  const std::string deployment = installation_->Updates(std::string(demo::kProgramName) + "_Deployment.ini");
  fs::permissions(deployment, fs::perms::none);
  // Root reads any file: the program then runs as a user who may not.
  if (::getuid() == 0) {
    launcher_ = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    for (fs::path folder = installation_->Updates(); folder != fs::path("/"); folder = folder.parent_path()) {
      fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add);
    }
  }
  const files::FileSnapshot before = files::TakeSnapshot(installation_->root());
  const ProgramRun run = Run();
  EXPECT_EQ(run.result.exit_status, 2) << run.output;
  EXPECT_NE(run.output.find("The deployment settings cannot be used: Cannot open " + deployment), std::string::npos)
      << run.output;
  EXPECT_THAT(ChangedSince(before), ::testing::IsEmpty());
  EXPECT_EQ(Starts(), 0);
}

TEST_F(SignedProgramTest, KeyThatWentMissingDoesNotTurnTheInstallationUnsigned) {
  ASSERT_EQ(Run().result.exit_status, 0);
  ASSERT_TRUE(HasLine(LocalIniLines(), "SIGNEDMANIFESTVERSION=5"));
  deployment_.update_signing_public_key.clear();
  installation_->WriteDeployment(deployment_);
  fs::remove(StartRecord());
  ExpectRefused("cannot be verified: this installation was signed before; the deployment's key is missing");
}

TEST_F(ProgramTest, UnsignedDeploymentUpdatesAsBeforeAndSaysSo) {
  const ProgramRun run = Run({"DEBUG"});
  ASSERT_EQ(run.result.exit_status, 0) << run.output;
  EXPECT_EQ(InstalledVersion(), demo::kOfferedVersion);
  const std::string log = files::ReadWholeFile(installation_->Log());
  EXPECT_NE(log.find("The update is not signed"), std::string::npos) << log;
  EXPECT_EQ(proxy_->Log().find(".ini.sig"), std::string::npos) << "no signature is asked for";
}

// Every file under `root` by relative path, with its size and time: what a
// run changed shows without reading the program's large files each time.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> Listing(const std::string& root) {
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> listing;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      listing[fs::relative(entry.path(), root).string()] = {entry.file_size(), entry.last_write_time()};
    }
  }
  return listing;
}

// One byte of the configuration, of its signature or of a listed file,
// changed at random: each of 500 runs must install nothing and run nothing.
TEST_F(SignedProgramTest, NoSingleByteMutationInstallsOrRuns) {
  struct Target {
    std::string path;
    std::string genuine;
    bool keep_last_byte;  // the signature's line end may be any blank
  };
  const Target targets[] = {
      {Configuration(), files::ReadWholeFile(Configuration()), false},
      {Configuration(), files::ReadWholeFile(Configuration()), false},
      {Configuration() + ".sig", files::ReadWholeFile(Configuration() + ".sig"), true},
      {Folder() + demo::kStarter, files::ReadWholeFile(Folder() + demo::kStarter), false},
      {Folder() + demo::kScriptUpdater, files::ReadWholeFile(Folder() + demo::kScriptUpdater), false},
  };
  const std::string root = installation_->root();
  const std::string pristine = temp_.File("pristine");
  fs::copy(root, pristine, fs::copy_options::recursive);
  const auto before = Listing(root);
  const std::string starter = std::string("Updates/") + demo::kStarter;
  const std::string own_state_prefix = std::string("Updates/") + demo::kProgramName;

  constexpr int kMutations = 500;
  std::mt19937 random(20261215);
  int installs = 0;
  int runs = 0;
  int refused = 0;
  for (int i = 0; i < kMutations; ++i) {
    const Target& target = targets[i % std::size(targets)];
    std::string mutated = target.genuine;
    std::uniform_int_distribution<std::size_t> position(0, mutated.size() - (target.keep_last_byte ? 2 : 1));
    const std::size_t at = position(random);
    mutated[at] = static_cast<char>(mutated[at] ^ std::uniform_int_distribution<int>(1, 255)(random));
    files::WriteTextFile(target.path, mutated);

    const ProgramRun run = Run({}, Network::kDirect);
    refused += run.result.exit_status == 1 ? 1 : 0;
    runs += Starts();
    auto after = Listing(root);
    for (const auto& [path, state] : before) after.try_emplace(path);  // removed files show as changed
    bool installed = false;
    for (const auto& [path, state] : after) {
      const auto was = before.find(path);
      if (was != before.end() && was->second == state) continue;
      // The program's state files change in every run; the genuine starter,
      // the first entry, verifies and is placed before a changed script
      // updater fails.
      const bool own_state = path.starts_with(own_state_prefix) && path != own_state_prefix;
      const bool genuine_starter = path == starter && files::ReadWholeFile(root + "/" + path) == targets[3].genuine;
      if (!own_state && !genuine_starter) installed = true;
      fs::remove(root + "/" + path);
      if (was != before.end()) {
        fs::copy_file(pristine + "/" + path, root + "/" + path);
        fs::last_write_time(root + "/" + path, was->second.second);
      }
    }
    if (installed) {
      ADD_FAILURE() << "mutation " << i << " of " << target.path << " at byte " << at << " installed:\n" << run.output;
      ++installs;
    }
    files::WriteTextFile(target.path, target.genuine);
    fs::remove(StartRecord());
  }
  std::cout << "Signed update mutations: " << kMutations << ", installs: " << installs << ", runs: " << runs
            << ", refused with exit status 1: " << refused << "\n";
  EXPECT_EQ(installs, 0);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(refused, kMutations);
}

}  // namespace
}  // namespace qel::e2e
