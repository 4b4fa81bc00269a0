/*
 * Checks how the product dialog decides, for each server-INI entry, whether to download a file,
 * run it, hold it back or stop the loop, and what it writes while doing so. Each test starts from
 * ProductTest's prepared dialog and its fakes for files, version resources, shell, HTTP and clock.
 * DialogAtEntry makes the file entry 0 at the offered version. Compare then calls
 * CompareFileVersions with an empty local record, and Shown reads back the progress memo lines
 * that the decision wrote. The tests vary the installation settings file, the installer and copy
 * versions, the network-install flag and the roll-out, and also check status texts, the job
 * caption's progress reset and repaint pacing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/comparison_flags.h"
#include "platform/form.h"
#include "tests/product/product_fixture.h"

namespace qel::testing {
namespace {

using platform::Color;
using platform::StatusLine;

constexpr char kOffered[] = "7.4.0.0";

class UpdateDecisionTest : public ProductTest {
 protected:
  // The prepared dialog with a server INI whose entry 0 is `file` at the
  // offered version.
  ProductDialog& DialogAtEntry(const std::string& file) {
    // The FILE0 keys added here are read through FCurrentFileNumberOfInterest = 0, so a test can
    // append more FILE0 keys afterwards, as the roll-out test does with FILE0ROLLOUT.
    ProductDialog& dialog = PreparedDialog();
    dialog.ServerIniList().Add("FILE0NAME=" + file);
    dialog.ServerIniList().Add(std::string("FILE0VERSION=") + kOffered);
    dialog.FCurrentFileNumberOfInterest = 0;
    return dialog;
  }
  // The local record is default-constructed, so the comparison sees a zeroed local version. Any
  // result other than the engine's plain download therefore comes from the product's own checks on
  // the script updater or client, as OtherFilesKeepTheEngineDecision contrasts.
  int Compare(ProductDialog& dialog, const std::string& file) {
    TFileVerRec server;
    server.VersionStr = kOffered;
    return dialog.CompareFileVersions(server, TFileVerRec{}, file);
  }
  // Lines are compared whole (text, colour and flag), so a wrong colour fails a case just as a
  // wrong text does.
  std::vector<StatusLine> Shown() { return dialog_->Form().Lines("ProgressMemo"); }
};

// The rows follow the decision order. A settings file that is not ready, or missing, blocks the
// run before any version is looked at. Next, an installer at or above the offered version gives
// NoNewer|DoNotRun, even with an old copy present. Next, a copy at the offered version is run now.
// Anything else is downloaded.
TEST_F(UpdateDecisionTest, ScriptUpdaterFollowsTheDecisionTableInOrder) {
  struct Case {
    std::string name;
    std::string settings;  // the installation settings file; empty: none
    std::optional<std::string> installer_version;
    std::optional<std::string> local_copy_version;
    // Decision flags; the not-newer rows combine two of them with a bitwise OR.
    int result;
    std::vector<StatusLine> lines;
  };
  // The one ready settings text shared by every row after the blocked ones; only Update_Ready=1
  // counts as ready, since "yes" and "0" both block.
  const std::string ready = "[Settings]\r\nUpdate_Ready=1\r\nApplocation=/inst/Admin/VTKARUEXP.exe\r\n";
  // Every blocked row shows this red line first, followed by the installer's message or the
  // unknown-error text.
  const StatusLine cannot{"Error: Update cannot be installed.", Color::kRed, true};
  const Case cases[] = {
      {"not ready, message missing", "[Settings]\r\nUpdate_Ready=0\r\nApplocation=/inst/Admin/VTKARUEXP.exe\r\n",
       kOffered, std::nullopt, cfvBlocked, {cannot, {"Unknown Installer Error", Color::kRed, true}}},
      {"not ready with a message", "[Settings]\r\nUpdate_Ready=yes\r\nInstaller_Message=Close all programs\r\n",
       std::nullopt, std::nullopt, cfvBlocked, {cannot, {"Close all programs", Color::kRed, true}}},
      {"no settings file", "", kOffered, std::nullopt, cfvBlocked,
       {cannot, {"Unknown Installer Error", Color::kRed, true}}},
      {"installer at the offered version", ready, kOffered, "1.0.0.0", cfvNoNewer | cfvDoNotRun,
       {{"You have the current version of Vantrell® Express.", Color::kNavy, false}}},
      {"installer newer than offered", ready, "7.5.0.0", std::nullopt, cfvNoNewer | cfvDoNotRun,
       {{"You have the current version of Vantrell® Express.", Color::kNavy, false}}},
      {"copy downloaded earlier", ready, "7.3.9.9", kOffered, cfvRunNow,
       {{"Current version was downloaded earlier, but did not successfully run. It will be run now.", Color::kNavy,
         true}}},
      {"older copy in the program folder", ready, "7.3.0.0", "7.3.0.0", cfvDownload,
       {{"Newer version of Vantrell® Express is available for update.", Color::kNavy, true}}},
      {"installer missing", ready, std::nullopt, std::nullopt, cfvDownload,
       {{"Newer version of Vantrell® Express is available for update.", Color::kNavy, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from zeroed versions and deleted files, so an installer or copy added by an
    // earlier row cannot change a later row's result.
    fakes_.versions.SetVersion(kInstaller, 0, 0, 0, 0);
    fakes_.versions.SetVersion(kScriptUpdaterPath, 0, 0, 0, 0);
    fakes_.files.Delete(kInstaller);
    fakes_.files.Delete(kScriptUpdaterPath);
    fakes_.files.Delete(kSettingsFile);
    // An empty settings string leaves the file absent; this is how the "no settings file" row is
    // expressed.
    if (!c.settings.empty()) fakes_.files.AddFile(kSettingsFile, c.settings);
    auto version = [this](const std::string& path, const std::optional<std::string>& text) {
      if (!text) return;
      TFileVerRec rec;
      rec.VersionStr = *text;
      ParseVersionStr(rec);
      AddVersionedFile(path, rec.Version[0], rec.Version[1], rec.Version[2], rec.Version[3]);
    };
    version(kInstaller, c.installer_version);
    version(kScriptUpdaterPath, c.local_copy_version);

    ProductDialog& dialog = DialogAtEntry(kScriptUpdater);
    EXPECT_EQ(Compare(dialog, kScriptUpdater), c.result);
    EXPECT_EQ(Shown(), c.lines);
    // Only a blocked result stops the loop; the not-newer, run-now and download results all leave
    // it running.
    EXPECT_EQ(dialog.FContinueUpdating, c.result != cfvBlocked);
  }
}

// Other programs of the installation may rewrite the settings file while the
// loop runs: a script updater entry that finds the installation not ready
// ends the loop there, and the entries after it are not looked at.
TEST_F(UpdateDecisionTest, InstallationNotReadyEndsTheLoopAtTheScriptUpdater) {
  struct Case {
    std::string name;
    std::string settings;
    std::optional<StatusLine> message;  // the line after "Error: Update cannot be installed."
  };
  const std::string applocation = "Applocation=/inst/Admin/VTKARUEXP.exe\r\n";
  const Case cases[] = {
      {"not ready, message missing", "[Settings]\r\nUpdate_Ready=0\r\n" + applocation,
       StatusLine{"Unknown Installer Error", Color::kRed, true}},
      {"readiness missing", "[Settings]\r\n" + applocation + "Installer_Message=Close all programs\r\n",
       StatusLine{"Close all programs", Color::kRed, true}},
      {"ready", "[Settings]\r\nUpdate_Ready=1\r\n" + applocation, std::nullopt},
  };
  const std::string tail = std::string(kProgramFolder) + "tail.exe";
  AddVersionedFile(tail, 1, 0, 0, 0);
  fakes_.versions.SetVersion(kInstaller, 7, 4, 0, 0);  // when ready, the installation is current
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProductDialog& dialog = PreparedDialog();
    fakes_.files.AddFile(kSettingsFile, c.settings);
    // SetText replaces the whole list, so each row gets exactly these two entries with the script
    // updater first.
    dialog.ServerIniList().SetText(
        "FILECOUNT=2\r\nFILE0NAME=VantrellExpressScriptUpdater.exe\r\nFILE0VERSION=7.4.0.0\r\n"
        "FILE1NAME=tail.exe\r\nFILE1VERSION=1.0.0.0\r\n");
    // Shell runs are counted from this point, so anything recorded while preparing earlier rows
    // does not count.
    const std::size_t runs_before = fakes_.shell.Calls().size();
    dialog.DownloadAndRunFiles();

    const bool blocked = c.message.has_value();
    // The ready row expects exactly one run and the blocked rows none, so a block ends the loop
    // before anything is started.
    EXPECT_EQ(fakes_.shell.Calls().size() - runs_before, blocked ? 0u : 1u);
    EXPECT_EQ(dialog.FContinueUpdating, !blocked);
    const std::vector<StatusLine> shown = Shown();
    // The message is expected on the line straight after the red error line, not just anywhere in
    // the memo.
    const auto cannot = std::find_if(shown.begin(), shown.end(), [](const StatusLine& line) {
      return line.text == "Error: Update cannot be installed.";
    });
    ASSERT_EQ(cannot != shown.end(), blocked);
    if (!blocked) continue;
    EXPECT_EQ(cannot->color, Color::kRed);
    ASSERT_NE(cannot + 1, shown.end());
    EXPECT_EQ(*(cannot + 1), *c.message);
  }
  // In no row does the loop make an HTTP request: every file it compares is already on disk.
  EXPECT_TRUE(fakes_.http.requests().empty());
}

// The entry name is given in lower case and the starter check is made to fail, yet the current
// installer still yields NoNewer|DoNotRun. So neither the letter case nor the starter result
// changes the script updater's decision.
TEST_F(UpdateDecisionTest, ScriptUpdaterIsRecognisedIgnoringCaseAndWhateverTheStarterCheckSays) {
  fakes_.files.Delete(kStarter);  // with elevation prompts on, the starter check fails
  fakes_.files.AddFile(kSettingsFile, "[Settings]\r\nUpdate_Ready=1\r\nApplocation=/inst/Admin/VTKARUEXP.exe\r\n");
  fakes_.versions.SetVersion(kInstaller, 7, 4, 0, 0);
  ProductDialog& dialog = DialogAtEntry("vantrellexpressscriptupdater.exe");
  EXPECT_FALSE(dialog.CheckUpdaterStarter());
  EXPECT_EQ(Compare(dialog, "vantrellexpressscriptupdater.exe"), cfvNoNewer | cfvDoNotRun);
}

// The client copy lives under VantrellRoot's Admin/Client folder. Rows with Network_Install=1
// download it when it is missing or older than the offered version, and leave it when it is equal
// or newer. With Network_Install=0 it is not newer, whatever is on disk. No row writes a status
// line.
TEST_F(UpdateDecisionTest, ClientProgramOfANetworkInstallationIsFetchedWhenMissingOrOlder) {
  const std::string client = "/inst/Admin/Client/VantrellExpress.exe";
  struct Case {
    std::string name;
    std::string network_install;
    std::optional<std::uint16_t> client_minor;  // the client copy is 7.<minor>.0.0
    int result;
  };
  const Case cases[] = {
      {"copy at the server's version", "1", 4, cfvNoNewer},
      {"copy newer", "1", 5, cfvNoNewer},
      {"copy older", "1", 3, cfvDownload},
      {"copy missing", "1", std::nullopt, cfvDownload},
      {"not a network installation", "0", std::nullopt, cfvNoNewer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes_.files.Delete(client);
    if (c.client_minor) AddVersionedFile(client, 7, *c.client_minor, 0, 0);
    // VantrellRoot without its final delimiter: one is added.
    fakes_.files.AddFile(kSettingsFile,
                         "[Settings]\r\nVantrellRoot=/inst\r\nNetwork_Install=" + c.network_install + "\r\n");
    ProductDialog& dialog = DialogAtEntry(kClientProgram);
    EXPECT_EQ(Compare(dialog, "vantrellexpress.exe"), c.result);
    EXPECT_TRUE(Shown().empty());
  }
}

// A roll-out that holds the release back makes the product's two entries
// not newer too; an installation that has the release is not affected.
TEST_F(UpdateDecisionTest, HeldBackReleaseOfTheScriptUpdaterOrClientIsNotNewer) {
  const std::string client = "/inst/Admin/Client/VantrellExpress.exe";
  struct Case {
    std::string name;
    std::string file;
    std::uint16_t installed_minor;          // the installer, or the client copy, is 7.<minor>.0.0
    bool copy_in_program_folder;            // at the offered version
    int result;
    bool held_back;
  };
  // Held-back rows still end as not newer. The script updater also gets DoNotRun. A client with a
  // copy to run in the program folder gets plain NoNewer, and one without a copy gets DoNotRun
  // added. Current installations produce no held-back line.
  const Case cases[] = {
      {"script updater, installer older", kScriptUpdater, 3, false, cfvNoNewer | cfvDoNotRun, true},
      {"script updater fetched earlier", kScriptUpdater, 3, true, cfvNoNewer | cfvDoNotRun, true},
      {"script updater, installer current", kScriptUpdater, 4, false, cfvNoNewer | cfvDoNotRun, false},
      {"client older, no copy to run", kClientProgram, 3, false, cfvNoNewer | cfvDoNotRun, true},
      {"client older, a copy to run", kClientProgram, 3, true, cfvNoNewer, true},
      {"client current", kClientProgram, 4, false, cfvNoNewer, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes_.files.AddFile(kSettingsFile,
                         "[Settings]\r\nUpdate_Ready=1\r\nApplocation=/inst/Admin/VTKARUEXP.exe\r\n"
                         "VantrellRoot=/inst/\r\nNetwork_Install=1\r\n");
    const bool script_updater = c.file == kScriptUpdater;
    // Which file carries the installed version depends on the entry: the installer for the script
    // updater, the client copy for the client.
    AddVersionedFile(script_updater ? kInstaller : client, 7, c.installed_minor, 0, 0);
    const std::string copy = std::string(kProgramFolder) + c.file;
    fakes_.files.Delete(copy);
    if (c.copy_in_program_folder) AddVersionedFile(copy, 7, 4, 0, 0);
    ProductDialog& dialog = DialogAtEntry(c.file);
    // Roll-out 0 for entry 0: an installation below the offered version is held back, as the
    // expected "roll-out at 0%" line states.
    dialog.ServerIniList().Add("FILE0ROLLOUT=0");
    dialog.FCurrentFileOfInterest = c.file;
    EXPECT_EQ(Compare(dialog, c.file), c.result);
    const std::string line = c.file + " 7.4.0.0 is held back for this installation (roll-out at 0%)";
    const std::vector<StatusLine> shown = Shown();
    // The held-back line is navy and appears exactly once, and HeldBackLines keeps one entry for
    // it. Both counts are zero when the installation is current.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), StatusLine{line, Color::kNavy, false}), c.held_back ? 1 : 0);
    EXPECT_EQ(dialog.HeldBackLines().size(), c.held_back ? 1u : 0u);
    // Holding a release back never stops the loop, unlike the blocked script-updater rows.
    EXPECT_TRUE(dialog.FContinueUpdating);
  }
}

TEST_F(UpdateDecisionTest, OtherFilesKeepTheEngineDecision) {
  AddVersionedFile(std::string(kProgramFolder) + "helper.exe", 7, 4, 0, 0);
  ProductDialog& dialog = DialogAtEntry("helper.exe");
  EXPECT_EQ(Compare(dialog, "helper.exe"), cfvDownload);  // the local record says 0.0.0.0
  TFileVerRec server;
  server.VersionStr = kOffered;
  TFileVerRec local;
  local.Version = {7, 4, 0, 0};
  EXPECT_EQ(dialog.CompareFileVersions(server, local, "helper.exe"), cfvNoNewer);
}

// Status texts are chosen by number, file name and the third argument. For the script updater, 4
// reads "False" or "True", 6 marks success and names the offered version, and 8 and 10 also reset
// the job caption. Names other than the script updater fall through to the engine.
TEST_F(UpdateDecisionTest, ScriptUpdaterStatusTexts) {
  fakes_.files.AddFile(kSettingsFile, "[Settings]\r\nInstaller_Message=Installation Ready\r\n");
  ProductDialog& dialog = DialogAtEntry(kScriptUpdater);
  EXPECT_EQ(dialog.GetStatusMessage(4, kScriptUpdater, "False"), "Vantrell® Express is up to date.");
  EXPECT_EQ(dialog.GetStatusMessage(4, kScriptUpdater, "True"),
            "Vantrell® Express update was downloaded earlier but did not finish.");
  EXPECT_EQ(dialog.GetStatusMessage(5, kScriptUpdater, "True"), "Upgrading Vantrell® Express...");
  EXPECT_EQ(dialog.GetStatusMessage(1, kScriptUpdater, ""), "");
  EXPECT_EQ(dialog.GetStatusMessage(2, kScriptUpdater, ""), "");
  // Codes 1, 2 and 4 leave FUpdateSucceeded unset; only code 6 sets it, and it accepts the
  // lower-case name.
  EXPECT_FALSE(dialog.FUpdateSucceeded);
  EXPECT_EQ(dialog.GetStatusMessage(6, "vantrellexpressscriptupdater.exe", ""),
            "Vantrell® Express is now updated to version 7.4.0.0.");
  EXPECT_TRUE(dialog.FUpdateSucceeded);

  const std::string problem = "There was a problem updating.\r\nPlease contact \r\nhelp@quellwright.test.";
  // Code 8 puts the settings file's Installer_Message and a bare carriage return in front of the
  // not-updated text, and it sets the job caption to the generic problem caption.
  EXPECT_EQ(dialog.GetStatusMessage(8, kScriptUpdater, ""), "Installation Ready\rVantrell® Express was not updated.");
  EXPECT_EQ(JobCaption(), problem);
  // The caption is overwritten first so the next check shows that code 10 writes the problem
  // caption again itself.
  dialog.SetJobCaption("x");
  EXPECT_EQ(dialog.GetStatusMessage(10, kScriptUpdater, ""),
            "Update could not successfully complete. Vantrell® Express was not updated.");
  EXPECT_EQ(JobCaption(), problem);

  fakes_.files.AddFile(kSettingsFile, "[Settings]\r\n");
  // With no Installer_Message, code 8 gives only the not-updated text, with no prefix or
  // separator.
  EXPECT_EQ(dialog.GetStatusMessage(8, kScriptUpdater, ""), "Vantrell® Express was not updated.");
  // Other names, the empty one of Finish included, keep the engine's texts.
  EXPECT_EQ(dialog.GetStatusMessage(7, "", ""), "VTX UPDATED");
  EXPECT_EQ(dialog.GetStatusMessage(9, "", ""), "VTX NOT UPDATED");
  EXPECT_EQ(dialog.GetStatusMessage(1, "Configuration File", ""), "Getting upgrade information.");
  // The engine throws for code 3 with this name, and the product layer does not catch it.
  EXPECT_THROW(dialog.GetStatusMessage(3, "setup.exe", ""), Exception);
}

// A job-caption call resets the bar to the range 0 to 4, whatever range was set before. For
// example, a max of 300000 with position 2000 becomes max 4 with a position no higher than 4.
TEST_F(UpdateDecisionTest, JobCaptionCallsPutTheProgressRangeBackToFour) {
  ProductDialog& dialog = PreparedDialog();
  platform::FormModel& form = dialog.Form();
  form.SetProgressMax("ProgressBar", 300000);
  form.SetProgressPosition("ProgressBar", 2000);
  EXPECT_EQ(dialog.GetJobCaption(2, "", ""), "");
  EXPECT_EQ(form.ProgressMin("ProgressBar"), 0);
  EXPECT_EQ(form.ProgressMax("ProgressBar"), 4);
  EXPECT_LE(form.ProgressPosition("ProgressBar"), 4);
}

// The three calls at one clock reading add two repaint records between them. One call after the
// clock moves another 30 ms adds two more, and the last record is the job label.
TEST_F(UpdateDecisionTest, JobCaptionRepaintsArePacedByTheClock) {
  ProductDialog& dialog = PreparedDialog();
  fakes_.clock.Advance(std::chrono::milliseconds(30));
  const std::size_t before = view_.Repaints().size();
  dialog.GetJobCaption(1, "", "");
  dialog.GetJobCaption(2, "", "");
  dialog.GetJobCaption(1, "", "");
  EXPECT_EQ(view_.Repaints().size() - before, 2U);
  fakes_.clock.Advance(std::chrono::milliseconds(30));
  dialog.GetJobCaption(2, "", "");
  EXPECT_EQ(view_.Repaints().size() - before, 4U);
  EXPECT_EQ(view_.Repaints().back(), "qelVantrellUpdaterDialogForm.JobLabel");
}

}  // namespace
}  // namespace qel::testing
