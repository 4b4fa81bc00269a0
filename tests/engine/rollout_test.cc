// Phased roll-out in the engine's comparison and file loop: the
// installation's identity, its bucket per release, and what a held-back
// release leaves undone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>

#include "engine/comparison_flags.h"
#include "tests/engine/engine_fixture.h"

namespace qel::engine_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Helpers that build a fresh installation for each call and ask it one question about one offered
// release.
class RolloutTest : public EngineTest {
 protected:
  // Simulated installations: identities from a fixed seed, so that a
  // failure repeats.
  static std::vector<std::string> Identities(int count) {
    // A fixed seed makes every run of the test draw the same 1000 identities, so the counts below
    // repeat exactly.
    std::mt19937_64 random(20261218);
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
      char text[33];
      // Two 64-bit draws printed as 16 hex digits each give 32 lower-case hexadecimal characters,
      // the form the identity test checks; 33 bytes leave room for the terminating null.
      std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(random()),
                    static_cast<unsigned long long>(random()));
      ids.emplace_back(text);
    }
    return ids;
  }
  // A non-visual dialog of the installation `id`, after InitializeIt.
  std::unique_ptr<TestDialog> InstallationDialog(const std::string& id) {
    // An empty id writes no INSTALLATIONID line at all, so the dialog is left to make its own
    // identity.
    UseConsoleLocalIni(id.empty() ? "" : "INSTALLATIONID=" + id + "\r\n");
    auto dialog = MakeDialog();
    dialog->InitializeIt();
    return dialog;
  }
  // Whether `dialog`'s installation, holding app.exe 1.0.0.0, takes app.exe
  // `version` offered with `rollout`.
  static bool Takes(TestDialog& dialog, const std::string& version, const std::string& rollout) {
    dialog.ServerIniList().SetText("FILECOUNT=1\r\nFILE0NAME=app.exe\r\nFILE0VERSION=" + version +
                                   "\r\nFILE0ROLLOUT=" + rollout + "\r\n");
    // Points the comparison at the FILE0 entries just written, which hold the ROLLOUT value.
    dialog.FCurrentFileNumberOfInterest = 0;
    TFileVerRec server;
    server.VersionStr = version;
    TFileVerRec local;
    local.Version = {1, 0, 0, 0};
    return dialog.CompareFileVersions(server, local, "app.exe") == cfvDownload;
  }
  void AddLocalFile(const std::string& name, std::uint16_t major) {
    fakes.files.AddFile(std::string(kFolder) + name, "local");
    fakes.versions.SetVersion(std::string(kFolder) + name, major, 0, 0, 0);
  }
  // Reads the INSTALLATIONID value back out of local INI text, giving "" when there is no such
  // line.
  static std::string IdOf(const std::string& local_ini) {
    NameValueList list;
    list.SetText(local_ini);
    return list.Values("INSTALLATIONID");
  }
};

TEST_F(RolloutTest, AThousandInstallationsTakeAReleaseInTheShareOffered) {
  struct Case {
    int percent;
    int at_least;
    int at_most;
  };
  // Each band is the expected count with a margin: 10% of 1000 is 100, so 80 to 120; 50% is 500,
  // so 450 to 550.
  const Case cases[] = {{10, 80, 120}, {50, 450, 550}};
  const std::vector<std::string> ids = Identities(1000);
  for (const Case& c : cases) {
    int taking = 0;
    for (const std::string& id : ids) {
      // A new dialog per identity keeps one installation's state out of the next.
      taking += Takes(*InstallationDialog(id), "2.0.0.0", std::to_string(c.percent)) ? 1 : 0;
    }
    std::printf("roll-out at %d%%: %d of 1000 installations take the release\n", c.percent, taking);
    EXPECT_GE(taking, c.at_least) << c.percent;
    EXPECT_LE(taking, c.at_most) << c.percent;
  }
}

TEST_F(RolloutTest, RaisingThePercentageNeverTakesAReleaseAway) {
  for (const std::string& id : Identities(1000)) {
    auto dialog = InstallationDialog(id);
    bool took = false;
    // The share runs 0, 5, … 100 in 21 steps; once an installation takes the release at some
    // share, it must keep taking it at every higher share.
    for (int percent = 0; percent <= 100; percent += 5) {
      const bool takes = Takes(*dialog, "2.0.0.0", std::to_string(percent));
      EXPECT_TRUE(takes || !took) << id << " lost the release at " << percent << "%";
      took = takes;
    }
    // At 100% every installation must take the release.
    EXPECT_TRUE(took) << id << " never took the release";
    // At 0% none may, even right after the same dialog took it at 100%.
    EXPECT_FALSE(Takes(*dialog, "2.0.0.0", "0")) << id;
  }
}

TEST_F(RolloutTest, EachReleaseDrawsItsOwnFirstGroup) {
  const std::vector<std::string> ids = Identities(1000);
  std::set<std::string> first, next;
  for (const std::string& id : ids) {
    auto dialog = InstallationDialog(id);
    // The two versions differ only in their last part, and the same dialog answers for both.
    if (Takes(*dialog, "2.0.0.0", "10")) first.insert(id);
    if (Takes(*dialog, "2.0.0.1", "10")) next.insert(id);
  }
  int both = 0;
  for (const std::string& id : first) both += next.count(id) > 0 ? 1 : 0;
  // Independent draws share about 1% of the installations; the same draw
  // would share all 10%.
  EXPECT_LT(both, 40) << first.size() << " and " << next.size();
}

TEST_F(RolloutTest, AnInstallationThatHasTheReleaseIsNotAffected) {
  AddLocalFile("app.exe", 2);
  auto dialog = InstallationDialog("");
  dialog->ServerIniList().SetText("FILECOUNT=1\r\nFILE0NAME=app.exe\r\nFILE0VERSION=2.0.0.0\r\nFILE0ROLLOUT=0\r\n"
                                  "FILE0EXECUTE=NEVER\r\n");
  dialog->DownloadAndRunFiles();
  EXPECT_THAT(dialog->HeldBackLines(), IsEmpty());
  EXPECT_THAT(Requested(), IsEmpty());
  EXPECT_EQ(IdOf(LocalIni()), "") << "a run that meets no roll-out needs no identity";
}

TEST_F(RolloutTest, AHeldBackReleaseIsNeitherFetchedNorRunAndTheLogSaysWhy) {
  AddLocalFile("keep.exe", 1);
  auto dialog = InstallationDialog("");
  dialog->ServerIniList().SetText(
      "FILECOUNT=2\r\n"
      "FILE0NAME=new.exe\r\nFILE0VERSION=3.0.0.0\r\nFILE0ROLLOUT=0\r\n"
      "FILE1NAME=keep.exe\r\nFILE1VERSION=2.0.0.0\r\nFILE1ROLLOUT=0\r\n");
  // FILE1RAN=TRUE marks keep.exe as already run; the next line reloads the dialog's list because
  // InitializeIt read the file before this line was added.
  fakes.files.AddFile(kLocalIni, LocalIni() + "FILE1RAN=TRUE\r\n");
  dialog->LocalIniList().SetText(LocalIni());
  dialog->DownloadAndRunFiles();
  EXPECT_THAT(Requested(), IsEmpty());
  EXPECT_THAT(fakes.shell.Calls(), IsEmpty()) << "no copy of new.exe to run, and keep.exe already ran";
  EXPECT_THAT(dialog->HeldBackLines(),
              ElementsAre("new.exe 3.0.0.0 is held back for this installation (roll-out at 0%)",
                          "keep.exe 2.0.0.0 is held back for this installation (roll-out at 0%)"));
  EXPECT_THAT(Log(*dialog), ::testing::Contains("new.exe 3.0.0.0 is held back for this installation (roll-out at 0%)"));
  // A held-back update of a file already present is also logged like a file with no newer version.
  EXPECT_THAT(Log(*dialog), ::testing::Contains("No newer version of keep.exe is available."));
  EXPECT_FALSE(dialog->FVTXUpdated);
}

TEST_F(RolloutTest, ARolloutThatIsNoPercentageHoldsTheReleaseBack) {
  auto dialog = InstallationDialog("");
  // The roll-out value 1O ends in a letter rather than a digit, so it is rejected, logged, and the
  // release is treated as offered to 0%.
  dialog->ServerIniList().SetText(
      "FILECOUNT=1\r\nFILE0NAME=new.exe\r\nFILE0VERSION=3.0.0.0\r\nFILE0ROLLOUT=1O\r\nFILE0EXECUTE=NEVER\r\n");
  dialog->DownloadAndRunFiles();
  EXPECT_THAT(Requested(), IsEmpty());
  EXPECT_THAT(Log(*dialog), ::testing::Contains("FILE0ROLLOUT=1O is not a whole number from 0 to 100"));
  EXPECT_THAT(dialog->HeldBackLines(),
              ElementsAre("new.exe 3.0.0.0 is held back for this installation (roll-out at 0%)"));
}

TEST_F(RolloutTest, TheIdentityIsMadeOnceAndKeptOnDiskAtOnce) {
  struct Case {
    const char* kept;
    bool replaced;
  };
  // An empty, non-hexadecimal or 31-digit kept identity is replaced; a 32-digit upper-case one is
  // valid and is only lower-cased in memory.
  const Case cases[] = {
      {"", true},
      {"not-an-identity", true},
      {"0123456789abcdef0123456789abcde", true},
      {"0123456789ABCDEF0123456789ABCDEF", false},
  };
  for (const Case& c : cases) {
    auto dialog = InstallationDialog(c.kept);
    const std::string id = dialog->InstallationId();
    // 32 lower-case hexadecimal digits (spelled out: gtest's regular
    // expressions on Windows know no character classes).
    EXPECT_EQ(id.size(), 32u) << c.kept;
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    if (c.replaced) {
      EXPECT_EQ(IdOf(LocalIni()), id) << "on disk before the run ends: " << c.kept;
      EXPECT_EQ(dialog->InstallationId(), id) << c.kept;
      // A new dialog over the saved identity returns it unchanged.
      EXPECT_EQ(InstallationDialog(id)->InstallationId(), id) << "the next run keeps it";
    } else {
      // The upper-case identity comes back lower-cased, while the local INI keeps its original
      // spelling.
      EXPECT_EQ(id, "0123456789abcdef0123456789abcdef");
      EXPECT_EQ(IdOf(LocalIni()), c.kept) << "a valid identity is left as it is";
    }
  }
  // Two runs from local INIs without an identity draw different ones.
  EXPECT_NE(InstallationDialog("")->InstallationId(), InstallationDialog("")->InstallationId())
      << "each installation draws its own";
}

}  // namespace
}  // namespace qel::engine_test
