/*
 * Drives complete runs of the product's update dialog, with and without a window, against
 * in-memory fakes of files, file versions, child processes, the shell, the clock and the update
 * and support HTTP servers. Each test first arranges three things: what the update server offers,
 * how the installer child behaves and how the support server answers. It then runs the dialog,
 * sometimes queueing clicks and modal answers for when a control becomes actionable. Afterwards it
 * checks the command lines started, the status uploads, the alerts sent, the log, the job caption
 * and the form's layout. The fixture's constructor offers a one-entry server ini and the script
 * updater file, and stores contact details, before every test. Three parameterised suites cover
 * the edges of the Proceed step, six places that send the run's alert, and four ways a listed
 * program's run fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "product/update_report.h"
#include "signing/base64.h"
#include "signing/sha256.h"
#include "signing/signing_key.h"
#include "tests/product/product_fixture.h"

namespace qel::testing {
namespace {

constexpr char kInstallingIni[] =
    "FILECOUNT=1\r\n"
    "FILE0NAME=VantrellExpressScriptUpdater.exe\r\n"
    "FILE0VERSION=7.4.0.0\r\n"
    "FILE0WAIT=60000\r\n"
    "FILE0HELP_LOCATION=http://updates.test/notes.html\r\n";
// The three end captions JobCaption() is compared against: success, nothing to install, and any
// failure.
constexpr char kUpdatedCaption[] = "Vantrell® Express was updated!\r\nYou may now close this window.";
constexpr char kUpToDateCaption[] = "Your version is up to date.\r\nNo Update is needed at this time.";
constexpr char kProblemCaption[] = "There was a problem updating.\r\nPlease contact \r\nhelp@quellwright.test.";

// Whole runs of the product dialog against the update and support servers
// in memory.
class ProductRunTest : public ProductTest {
 protected:
  ProductRunTest() {
    OfferServerIni(kInstallingIni);
    OfferFile(kScriptUpdater);
    // The stored contact is what a run without a window sends, since no modal asks for it there.
    fakes_.files.AddFile("/inst/Utils/Contact.ini", "[MAIN]\r\nContact=Stored Name\r\nEmail=stored@local.test\r\n");
  }

  // The script updater's run: it installs the offered version and ends
  // with `exit_code`.
  void InstallerExits(int exit_code, bool installs = true) {
    // Queues one child process ending with exit_code; in these tests 300 leads to a successful
    // installation, while 0 and 1 lead to failure.
    fakes_.processes.AddChild(FakeChildScript::Exits(exit_code));
    // The start hook stands in for the installation: raising the installer's version is what makes
    // the run see the version as taken; with installs false the version stays and the script
    // updater is started again through the shell.
    fakes_.processes.SetOnStart([this, installs] {
      if (installs) fakes_.versions.SetVersion(kInstaller, 7, 4, 0, 0);
    });
  }

  // at(index) throws when fewer alerts were sent, so a missing alert fails the test rather than
  // reading past the end.
  std::string AlertData(std::size_t index) { return Alerts().at(index)["Client_Alert_Data"]; }
  // Substring match, used where the report carries a banner or message among other lines.
  bool DataHas(std::size_t index, const std::string& text) {
    return AlertData(index).find(text) != std::string::npos;
  }
};

TEST_F(ProductRunTest, ProceedInstallsUploadsAndSendsOneSuccessAlert) {
  InstallerExits(300);
  int height_during_run = 0;
  bool close_enabled_during_run = true;
  // This hook replaces the one InstallerExits set, so it must raise the installer's version itself
  // before sampling the form while the child runs.
  fakes_.processes.SetOnStart([&] {
    fakes_.versions.SetVersion(kInstaller, 7, 4, 0, 0);
    height_during_run = dialog_->Form().FormHeight();
    close_enabled_during_run = dialog_->Form().Enabled("CloseBtn");
  });
  bool link_shown_while_waiting = false;
  RunVisually([&] {
    // Runs once Proceed is actionable: the more-info link must show while waiting, and the contact
    // modal is answered before the click so the Proceed step finds the answer ready.
    WhenActionable("ProceedBitBtn", [&] {
      link_shown_while_waiting = dialog_->Form().Visible("MoreInfoLabel");
      EXPECT_EQ(JobCaption(), "Ready to update! \r\nPlease click proceed button.");
      // The ampersand in the name checks that the answer reaches the upload and Contact.ini
      // unchanged.
      view_.AnswerNextModalWithOk({{"ContactNameEdit", "Jo & Ann Smith"}, {"EmailEdit", "jo@local.test"}});
      view_.QueueClick("ProceedBitBtn");
    });
  });

  ASSERT_EQ(fakes_.processes.record().command_lines.size(), 1u);
  // The script updater is started once, quoted, from the Updates folder with /s.
  EXPECT_EQ(fakes_.processes.record().command_lines[0], "\"/inst/Updates/VantrellExpressScriptUpdater.exe\" /s");
  EXPECT_TRUE(fakes_.shell.Calls().empty());  // the installation took the new version
  EXPECT_TRUE(link_shown_while_waiting);
  EXPECT_FALSE(dialog_->Form().Visible("MoreInfoLabel"));
  // Shrunk to the progress strip while the installer ran, then restored.
  EXPECT_EQ(height_during_run, 161 - 77 - 51 + 140);
  EXPECT_FALSE(close_enabled_during_run);
  // After the run the form is back at 161 with the job title panel at 77, the values the in-run
  // height 161 - 77 - 51 + 140 = 173 is built from.
  EXPECT_EQ(dialog_->Form().FormHeight(), 161);
  EXPECT_EQ(dialog_->Form().Height("JobTitlePanel"), 77);

  // One status upload with the new and previous versions, the padded local number, the fixed
  // program code and the contact answers as typed.
  const auto uploads = Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].at("CurrentVer"), "7.4.0.0");
  EXPECT_EQ(uploads[0].at("PastVer"), "7.3.0.0");
  EXPECT_EQ(uploads[0].at("LocalNum"), "0042");
  EXPECT_EQ(uploads[0].at("ProgCode"), "VT EXPRESS");
  EXPECT_EQ(uploads[0].at("ContactName"), "Jo & Ann Smith");
  EXPECT_EQ(uploads[0].at("ContactEMail"), "jo@local.test");
  // The last HTTP request of the run must carry this fixed user-agent string.
  EXPECT_EQ(fakes_.http.requests().back().user_agent, "Mozilla/4.0+(compatible;+MSIE+6.0;+Windows+NT+5.1;+SV1)");

  // A single SUCCESS alert whose data opens with the same version lines as the upload and has no
  // "\r\n*** " banner, the marker failure reports carry.
  const auto alerts = Alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].at("App_Name"), "VT EXPRESS");
  EXPECT_EQ(alerts[0].at("Local_Code"), "0042");
  EXPECT_EQ(alerts[0].at("Union_Code"), "KARU");
  EXPECT_EQ(alerts[0].at("Client_Alert_Code"), "WEB_UPDATER");
  EXPECT_EQ(alerts[0].at("Client_Alert_Sub_Code"), "SUCCESS");
  EXPECT_TRUE(AlertData(0).starts_with("CurrentVer=7.4.0.0\r\nPastVer=7.3.0.0\r\nLocalNum=0042\r\n"));
  EXPECT_EQ(AlertData(0).find("\r\n*** "), std::string::npos);

  // Success leaves Proceed disabled and logs the prompt, the installed version, the workstation
  // notice, the upload receipt and the final marker.
  EXPECT_EQ(JobCaption(), kUpdatedCaption);
  EXPECT_FALSE(dialog_->Form().Enabled("ProceedBitBtn"));
  EXPECT_TRUE(Logged("Ready to update Vantrell® Express.  Click Proceed to update"));
  EXPECT_TRUE(Logged("Vantrell® Express is now updated to version 7.4.0.0."));
  EXPECT_TRUE(Logged(
      "To complete this update, all workstations need to log out of Vantrell® Express.  Workstations will be "
      "updated when they log in."));
  EXPECT_TRUE(Logged("Uploaded current version status."));
  EXPECT_TRUE(Logged("VTX UPDATED"));
  // The contact answer is stored for later runs, and the local ini marks entry 0 as run.
  IniFile contact(fakes_.files, "/inst/Utils/Contact.ini");
  EXPECT_EQ(contact.ReadString("MAIN", "Contact", ""), "Jo & Ann Smith");
  NameValueList local;
  local.LoadFromFile(fakes_.files, "/inst/Updates/VantrellExpressUpdater_Local.ini");
  EXPECT_EQ(local.Values("FILE0RAN"), "TRUE");
}

TEST_F(ProductRunTest, UpdateStartsOnceFromTheTimer) {
  InstallerExits(300);
  RunVisually([&] {
    view_.QueueTimerTick("ProceedTimer");  // a second tick finds the timer off
    PressProceedWhenReady();
  });
  // After starting, the timer is left disabled with a 50 ms interval, and the single alert shows
  // the extra tick did not start a second update.
  EXPECT_FALSE(dialog_->Form().TimerEnabled("ProceedTimer"));
  EXPECT_EQ(dialog_->Form().TimerInterval("ProceedTimer"), 50);
  int server_ini_fetches = 0;
  for (const FakeHttpRequest& request : fakes_.http.requests()) {
    if (request.url.ends_with("VantrellExpressUpdater.ini")) ++server_ini_fetches;
  }
  EXPECT_EQ(server_ini_fetches, 2);  // the product's preparation and the engine's update
  EXPECT_EQ(Alerts().size(), 1u);
}

TEST_F(ProductRunTest, InstallationThatDidNotTakeTheVersionStartsTheScriptUpdaterAgain) {
  InstallerExits(300, /*installs=*/false);
  RunVisually([&] { PressProceedWhenReady(); });
  ASSERT_EQ(fakes_.shell.Calls().size(), 1u);
  EXPECT_EQ(fakes_.shell.Calls()[0].target, kScriptUpdaterPath);
  EXPECT_EQ(fakes_.shell.Calls()[0].parameters, "");
  EXPECT_EQ(Uploads().size(), 1u);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].at("Client_Alert_Sub_Code"), "SUCCESS");
}

// In a signed update the script updater that starts again is the file its
// signed entry lists, checked right before it starts.
class SignedProductRunTest : public ProductRunTest {
 protected:
  // The updater's whole content; its SHA-256 and length go into the signed ini, so the served file
  // must be exactly these bytes.
  static constexpr char kUpdater[] = "the signed script updater";

  SignedProductRunTest() {
    // A fresh key per test; its raw public key, base64-encoded, is the one the product verifies
    // the ini against.
    const signing::SigningKey key = signing::SigningKey::Generate();
    settings_.UpdateSigningPublicKey = signing::EncodeBase64(key.RawPublicKey());
    const std::string updater = kUpdater;
    // The signed ini extends the plain one with a manifest version, config name, the file's
    // SHA-256 and size; the signature covers these exact bytes, so any later change to ini would
    // fail verification.
    const std::string ini = std::string(kInstallingIni) + "MANIFESTVERSION=1\r\nCONFIGNAME=VantrellExpressUpdater\r\n" +
                            "FILE0SHA256=" + signing::Sha256Hex(updater) + "\r\nFILE0SIZE=" +
                            std::to_string(updater.size()) + "\r\nFOUNDIT\r\n";
    const std::string url = std::string(kServerPath) + "VantrellExpressUpdater.ini";
    fakes_.http.SetResponse(url, FakeHttpResponse::Ok(ini));
    // The signature is served beside the ini, at the same URL plus .sig, base64-encoded.
    fakes_.http.SetResponse(url + ".sig", FakeHttpResponse::Ok(signing::EncodeBase64(key.Sign(ini))));
    OfferFile(kScriptUpdater, updater);
  }

  // The script updater runs and installs nothing; with `replaced_by`, its
  // file then holds other bytes.
  void RunInstallThatDoesNotTake(const std::string& replaced_by = "") {
    // Exit 300 without any version change, so the script updater is due to start again.
    fakes_.processes.AddChild(FakeChildScript::Exits(300));
    fakes_.processes.SetOnStart([this, replaced_by] {
      // Writing other bytes over the file after the start makes its hash differ from the signed
      // FILE0SHA256.
      if (!replaced_by.empty()) fakes_.files.AddFile(kScriptUpdaterPath, replaced_by);
    });
    RunVisually([&] { PressProceedWhenReady(); });
  }
};

TEST_F(SignedProductRunTest, ScriptUpdaterStartsAgainAsTheVerifiedFile) {
  RunInstallThatDoesNotTake();
  ASSERT_EQ(fakes_.shell.Calls().size(), 1u);
  // The shell receives the content pinned to the verified bytes, not just a path.
  EXPECT_EQ(fakes_.shell.Calls()[0].pinned_content, std::optional<std::string>(kUpdater));
}

TEST_F(SignedProductRunTest, ScriptUpdaterThatChangedDoesNotStartAgain) {
  RunInstallThatDoesNotTake("something else");
  EXPECT_TRUE(fakes_.shell.Calls().empty());
  // The changed file is refused with a verification line in the log, and nothing starts.
  EXPECT_TRUE(Logged("Downloaded file failed verification: VantrellExpressScriptUpdater.exe"));
}

TEST_F(ProductRunTest, FailedInstallerRunUploadsNothingAndSendsOneFailureAlert) {
  // Exit code 0 counts as a failed installation: no upload, no restart, one FAILURE alert and the
  // problem caption.
  InstallerExits(0);
  RunVisually([&] { PressProceedWhenReady(); });
  EXPECT_TRUE(Uploads().empty());
  EXPECT_TRUE(fakes_.shell.Calls().empty());
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].at("Client_Alert_Sub_Code"), "FAILURE");
  // The two parts of this log line are joined by a bare carriage return.
  EXPECT_TRUE(Logged("Installation Ready\rVantrell® Express was not updated."));
  EXPECT_EQ(JobCaption(), kProblemCaption);
}

TEST_F(ProductRunTest, EverythingCurrentEndsWithOneFailureAlertFromTheTimerHandler) {
  fakes_.versions.SetVersion(kInstaller, 7, 4, 0, 0);
  RunVisually();
  EXPECT_TRUE(fakes_.processes.record().command_lines.empty());
  EXPECT_TRUE(Uploads().empty());
  EXPECT_TRUE(Logged("You have the current version of Vantrell® Express."));
  EXPECT_TRUE(Logged("Vantrell® Express is up to date."));
  EXPECT_TRUE(Logged("VTX NOT UPDATED"));
  EXPECT_EQ(JobCaption(), kUpToDateCaption);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].at("Client_Alert_Sub_Code"), "FAILURE");
  EXPECT_EQ(AlertData(0).find("\r\n*** "), std::string::npos);
  // A first run: the values come from the installation settings that this
  // run wrote, as a run without a window reports them.
  EXPECT_EQ(Alerts()[0].at("Local_Code"), "0042");
  // PastVer equals CurrentVer because nothing was installed.
  EXPECT_TRUE(AlertData(0).starts_with("CurrentVer=7.4.0.0\r\nPastVer=7.4.0.0\r\nLocalNum=0042\r\n"))
      << AlertData(0);
}

// The report tells the support server which installation it is and which
// release a roll-out kept from it; a later run keeps the identity.
TEST_F(ProductRunTest, HeldBackReleaseIsNotInstalledAndTheAlertSaysSo) {
  // FILE0ROLLOUT=0 keeps this installation outside the roll-out, so the entry is skipped and the
  // run ends as up to date.
  OfferServerIni(std::string(kInstallingIni) + "FILE0ROLLOUT=0\r\n");
  RunVisually();
  EXPECT_TRUE(fakes_.processes.record().command_lines.empty());
  EXPECT_TRUE(Uploads().empty());
  const std::string held =
      "VantrellExpressScriptUpdater.exe 7.4.0.0 is held back for this installation (roll-out at 0%)";
  EXPECT_TRUE(Logged(held));
  EXPECT_EQ(JobCaption(), kUpToDateCaption);
  ASSERT_EQ(Alerts().size(), 1u);
  NameValueList local;
  local.LoadFromFile(fakes_.files, "/inst/Updates/VantrellExpressUpdater_Local.ini");
  // The run writes a 32-character installation id into the local ini; the report must carry it,
  // then the held-back line, ahead of the updater log header.
  const std::string id = local.Values("INSTALLATIONID");
  ASSERT_EQ(id.size(), 32u);
  EXPECT_TRUE(DataHas(0, "\r\nInstallationId=" + id + "\r\n" + held + "\r\n**** UPDATER LOG ****\r\n"))
      << AlertData(0);
}

TEST_F(ProductRunTest, CloseDuringTheWaitSkipsTheInstallerStep) {
  // Close while Proceed waits ends the run before the installer step: nothing started, the window
  // gone, one FAILURE alert.
  RunVisually([&] { WhenActionable("ProceedBitBtn", [&] { view_.QueueClick("CloseBtn"); }); });
  EXPECT_TRUE(fakes_.processes.record().command_lines.empty());
  EXPECT_TRUE(Uploads().empty());
  EXPECT_FALSE(dialog_->Form().Showing());
  EXPECT_TRUE(Logged("VTX NOT UPDATED"));
  EXPECT_NE(JobCaption(), kUpdatedCaption) << "the installer step did not run";
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].at("Client_Alert_Sub_Code"), "FAILURE");
}

// Close pressed at a pump between two entries, before the script updater's
// entry, whose file is already in place (no download notices the stop): no
// wait starts on the closed window, and the run ends as Close in the wait
// ends it.
TEST_F(ProductRunTest, CloseAtAPumpBeforeTheInstallerStepEndsTheRun) {
  // Two entries, a helper with a 5000 ms wait and then the script updater, so a pump falls between
  // them.
  OfferServerIni("FILECOUNT=2\r\nFILE0NAME=helper.exe\r\nFILE0WAIT=5000\r\n"
                 "FILE1NAME=VantrellExpressScriptUpdater.exe\r\nFILE1VERSION=7.4.0.0\r\nFILE1WAIT=60000\r\n");
  fakes_.files.AddFile("/inst/Updates/helper.exe", "helper");
  AddVersionedFile(kScriptUpdaterPath, 7, 4, 0, 0);
  fakes_.processes.AddChild(FakeChildScript::Exits(300));
  // The helper's run ends with a pump while Close is still off (the job
  // caption's), then the pump after it: the press comes there.
  fakes_.processes.SetOnStart([&] {
    fakes_.clock.SetAutoAdvance(std::chrono::seconds(1));
    view_.QueueAction([&] { view_.QueueClick("CloseBtn"); });
  });
  RunVisually();
  // Only the helper's command line: the press ended the run before the installer step.
  EXPECT_EQ(fakes_.processes.record().command_lines.size(), 1u) << "the helper ran, the installer did not";
  EXPECT_FALSE(dialog_->Form().Enabled("ProceedBitBtn"));
  EXPECT_FALSE(dialog_->Form().Showing());
  EXPECT_TRUE(Logged("VTX NOT UPDATED"));
  EXPECT_NE(JobCaption(), kUpdatedCaption);
  // The run must end without error lines and without any event the view ignored; each list is
  // printed on failure.
  EXPECT_FALSE(dialog_->EndedOnError()) << ::testing::PrintToString(dialog_->ErrorLines());
  EXPECT_TRUE(view_.IgnoredEvents().empty()) << ::testing::PrintToString(view_.IgnoredEvents());
}

TEST_F(ProductRunTest, PreparationFailureIsShownAndAlertedOnce) {
  // A 404 for the server ini fails the preparation.
  fakes_.http.SetResponse(std::string(kServerPath) + "VantrellExpressUpdater.ini",
                          FakeHttpResponse::Status(404, "Not Found", "gone"));
  RunVisually();
  EXPECT_TRUE(JobCaption().starts_with("There was a problem updating.\r\nThe update file could not be found"))
      << JobCaption();
  EXPECT_TRUE(dialog_->FErrorUpdating);
  // No installation settings file is written when preparation fails.
  EXPECT_FALSE(fakes_.files.FileExists(kSettingsFile));
  // The memo's last line is the communication error, bold and red.
  const auto& lines = dialog_->Form().Lines("ProgressMemo");
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().text.starts_with("Error: VantrellExpressUpdater is having trouble communicating"));
  EXPECT_TRUE(lines.back().bold);
  EXPECT_EQ(lines.back().color, platform::Color::kRed);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].at("Client_Alert_Sub_Code"), "FAILURE");
  EXPECT_TRUE(DataHas(0, "\r\n*** FAILURE DOWNLOADING/LOADING SERVER INI ***\r\n"));
  // Unlike the engine's error further down, this failure shows no message box.
  EXPECT_TRUE(view_.Messages().empty());
}

TEST_F(ProductRunTest, UnknownLocalNumberFailsThePreparation) {
  // A LocalNumber of 0 is treated as not found and stops the run before any program starts.
  fakes_.files.AddFile(kInstallIni, "[Settings]\r\nLocalNumber=0\r\n");
  RunVisually();
  EXPECT_EQ(JobCaption(),
            "There was a problem updating.\r\nThe update file could not be found on the server.\r\nPlease contact "
            "\r\nhelp@quellwright.test.");
  EXPECT_TRUE(Logged("Error: LocalNumber not found in existing Admin\\Client\\install.ini"));
  EXPECT_TRUE(fakes_.processes.record().command_lines.empty());
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_TRUE(DataHas(0, "LocalNumber not found"));
}

TEST_F(ProductRunTest, UndeliveredPreparationAlertIsSentByTheNextPlace) {
  fakes_.http.SetResponse(std::string(kServerPath) + "VantrellExpressUpdater.ini",
                          FakeHttpResponse::Status(404, "Not Found", "gone"));
  // The preparation's alert is refused and the next one acknowledged, so the end of the
  // timer-started step delivers the run's alert.
  AnswerAlerts({Refused(), Acknowledgement()});
  RunVisually();
  ASSERT_EQ(Alerts().size(), 2u);
  EXPECT_TRUE(DataHas(0, "*** FAILURE DOWNLOADING/LOADING SERVER INI ***"));
  // The end of the timer-started step, without a banner.
  EXPECT_EQ(AlertData(1).find("\r\n*** "), std::string::npos);
  EXPECT_EQ(Alerts()[1].at("Client_Alert_Sub_Code"), "FAILURE");
  EXPECT_TRUE(dialog_->Alerted());
}

TEST_F(ProductRunTest, EngineUpdateErrorIsAlertedWithTheUpdateNowBanner) {
  OfferServerIni("FILE0NAME=x.exe\r\n");  // no FILECOUNT
  RunVisually();
  ASSERT_EQ(view_.Messages().size(), 1u);  // the engine's own error box
  EXPECT_EQ(JobCaption(), kProblemCaption);
  ASSERT_EQ(Alerts().size(), 1u);
  // The report carries kUpdateFailureBanner from the engine's failure path.
  EXPECT_TRUE(DataHas(0, kUpdateFailureBanner));
  EXPECT_EQ(Alerts()[0].at("Client_Alert_Sub_Code"), "FAILURE");
}

TEST_F(ProductRunTest, UploadFailureSendsAnExceptionAlertAndLeavesCloseAsTheWayOut) {
  InstallerExits(300);
  // A refused upload sends the Proceed step down its error path: one EXCEPTION alert with the
  // communication message, then Close as the only way out.
  fakes_.http.SetResponse(kUploadUrl, Refused());
  RunVisually([&] {
    PressProceedWhenReady();
    // Close is queued only once the error flag is set and Close can act, so the click cannot land
    // in the middle of the step.
    When([&] { return dialog_->FErrorUpdating && dialog_->Form().Actionable("CloseBtn"); },
         [&] { view_.QueueClick("CloseBtn"); });
  });
  EXPECT_EQ(Uploads().size(), 1u);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].at("Client_Alert_Sub_Code"), "FAILURE");
  EXPECT_TRUE(DataHas(0, "\r\n*** EXCEPTION ***\r\nVantrell® Express updater is having trouble communicating with "
                         "Quellwright Web Site to log your update status.\rPlease call Vantrell® Express Support at "
                         "555-0100.\rThe specific error message is: "));
  EXPECT_FALSE(dialog_->Form().Showing());
  // The receipt line is logged only when the upload gets through.
  EXPECT_FALSE(Logged("Uploaded current version status."));
}

TEST_F(ProductRunTest, InstallerThatCannotStartRestoresTheDialog) {
  // The child fails to start; once the error flag is up the form must already be back at its full
  // height.
  fakes_.processes.AddChild(FakeChildScript::StartFails("8: Exec format error"));
  int height_when_closed = 0;
  RunVisually([&] {
    PressProceedWhenReady();
    When([&] { return dialog_->FErrorUpdating; },
         [&] {
           height_when_closed = dialog_->Form().FormHeight();
           view_.QueueClick("CloseBtn");
         });
  });
  EXPECT_EQ(height_when_closed, 161);
  EXPECT_EQ(dialog_->Form().Height("JobTitlePanel"), 77);
  EXPECT_FALSE(dialog_->Form().Showing());
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_TRUE(DataHas(0, "*** EXCEPTION ***\r\nA problem occurred when trying to run"));
}

TEST_F(ProductRunTest, AlertThatFailsInTheProceedErrorPathIsSentByTheApplicationHandler) {
  InstallerExits(300);
  fakes_.http.SetResponse(kUploadUrl, Refused());
  // The Proceed step's EXCEPTION alert is refused; the application-level handler then sends a
  // second alert with its own banner.
  AnswerAlerts({Refused(), Acknowledgement()});
  std::string caption_after_error;
  RunVisually([&] {
    PressProceedWhenReady();
    When([&] { return dialog_->Alerted(); },
         [&] {
           // The caption is taken at the moment an alert got through, before Close.
           caption_after_error = JobCaption();
           view_.QueueClick("CloseBtn");
         });
  });
  ASSERT_EQ(Alerts().size(), 2u);
  EXPECT_TRUE(DataHas(0, "*** EXCEPTION ***"));
  EXPECT_TRUE(DataHas(1, "\r\n*** UNHANDLED APPLICATION EXCEPTION ***\r\nVT EXPRESS (a Quellwright application)"));
  EXPECT_TRUE(caption_after_error.starts_with("There was a problem updating.\r\nTrouble connecting"))
      << caption_after_error;
  // The progress memo must hold an error separator line.
  const auto& lines = dialog_->Form().Lines("ProgressMemo");
  EXPECT_NE(
      std::find_if(lines.begin(), lines.end(), [](const platform::StatusLine& l) { return l.text == "=== Error ==="; }),
      lines.end());
}

TEST_F(ProductRunTest, SupportServerDownStillEndsTheRun) {
  InstallerExits(300);
  // With the support server unreachable nothing is delivered; at least three alert attempts are
  // made, yet the installation completes and Close ends the run.
  SupportServerDown();
  RunVisually([&] {
    PressProceedWhenReady();
    When([&] { return !Uploads().empty() && dialog_->Form().Actionable("CloseBtn"); },
         [&] { view_.QueueClick("CloseBtn"); });
  });
  EXPECT_FALSE(dialog_->Alerted());
  EXPECT_GE(Alerts().size(), 3u);
  EXPECT_FALSE(dialog_->Form().Showing());
  EXPECT_TRUE(Logged("Vantrell® Express is now updated to version 7.4.0.0."));
}

TEST_F(ProductRunTest, RunWithoutWindowInstallsWithTheStoredContactDetails) {
  InstallerExits(300);
  // Without a window no modal is asked, so the upload takes the contact the fixture stored in
  // Contact.ini.
  RunWithoutWindow();
  EXPECT_EQ(fakes_.processes.record().command_lines.size(), 1u);
  const auto uploads = Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].at("ContactName"), "Stored Name");
  EXPECT_EQ(uploads[0].at("ContactEMail"), "stored@local.test");
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].at("Client_Alert_Sub_Code"), "SUCCESS");
  EXPECT_TRUE(Logged("VTX UPDATED"));
}

TEST_F(ProductRunTest, RunWithoutWindowReportsWhenEverythingIsCurrent) {
  // Nothing to install: the window-less run still reports once, with the padded local code.
  fakes_.versions.SetVersion(kInstaller, 7, 4, 0, 0);
  RunWithoutWindow();
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].at("Client_Alert_Sub_Code"), "FAILURE");
  EXPECT_EQ(Alerts()[0].at("Local_Code"), "0042");
}

TEST_F(ProductRunTest, RunWithoutWindowWhoseInstallerStepFailsReportsOnce) {
  // A start failure without a window sets the error flag and reports once.
  fakes_.processes.AddChild(FakeChildScript::StartFails("8: Exec format error"));
  RunWithoutWindow();
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_TRUE(DataHas(0, "*** EXCEPTION ***"));
  EXPECT_TRUE(dialog_->FErrorUpdating);
}

TEST_F(ProductRunTest, RunWithoutWindowWithSupportServerDownEndsNormally) {
  InstallerExits(300);
  SupportServerDown();
  // An unreachable support server must not throw out of the window-less run.
  EXPECT_NO_THROW(RunWithoutWindow());
  EXPECT_FALSE(dialog_->Alerted());
  EXPECT_EQ(Uploads().size(), 1u);
  // file_version_ms holds the major number in the high 16 bits and the minor in the low: (7 << 16)
  // | 4 = 458756, which is 7.4.
  EXPECT_EQ(fakes_.versions.ReadFixedVersion(kInstaller)->file_version_ms, (7u << 16) | 4u);
}

// Whether the run's alert got through is not the update's outcome.
TEST_F(ProductRunTest, RunWithoutWindowWhoseAlertGetsThroughOnTheSecondTryStillSucceeded) {
  InstallerExits(300);
  // Refused, then acknowledged: the second attempt is the SUCCESS alert, and no notice is raised.
  AnswerAlerts({Refused(), Acknowledgement()});
  RunWithoutWindow();
  EXPECT_TRUE(dialog_->Alerted());
  ASSERT_EQ(Alerts().size(), 2u);
  EXPECT_EQ(Alerts()[1].at("Client_Alert_Sub_Code"), "SUCCESS");
  EXPECT_FALSE(dialog_->EndedOnError());
  EXPECT_TRUE(dialog_->Notices().empty());
}

TEST_F(ProductRunTest, RunWithoutWindowWhoseAlertNeverGetsThroughSaysSoWithoutFailing) {
  InstallerExits(300);
  // Both attempts refused: the run does not end on error but leaves one notice that the alert went
  // undelivered.
  AnswerAlerts({Refused(), Refused()});
  RunWithoutWindow();
  EXPECT_FALSE(dialog_->Alerted());
  EXPECT_EQ(Alerts().size(), 2u);
  EXPECT_FALSE(dialog_->EndedOnError());
  ASSERT_EQ(dialog_->Notices().size(), 1u);
  EXPECT_TRUE(dialog_->Notices()[0].starts_with("The run's alert could not be delivered to the support server: "))
      << dialog_->Notices()[0];
}

TEST_F(ProductRunTest, AnEntryNamingTheInstallationSettingsFileIsRefused) {
  // The entry names the installation settings file itself; the run refuses it by name.
  OfferServerIni("FILECOUNT=1\r\nFILE0NAME=vantrellexpressupdaterparams.ini\r\nFILE0VERSION=1.0.0.0\r\n");
  OfferFile("vantrellexpressupdaterparams.ini", "[Settings]\r\nUpdate_Ready=1\r\n");
  RunWithoutWindow();
  // The offered content must not end up ahead of a further [Settings] section in the settings
  // file.
  EXPECT_EQ(fakes_.files.ReadAll(kSettingsFile).find("Update_Ready=1\r\n[Settings]"), std::string::npos);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_TRUE(DataHas(0, "Unsafe file name in Server Ini: vantrellexpressupdaterparams.ini"));
}

// What the Proceed step does after a successful installer run, by the
// contact answers, the installer file afterwards and the support server's
// reply to the status upload.
struct ProceedStep {
  // Row name, printed by PrintTo and used as the test name.
  const char* what;
  const char* contact_name;
  const char* contact_email;
  bool installer_present;  // before and after the run; when present, the run installs the offered version
  // The support server's answer to the upload; whether it matches decides if the receipt line is
  // logged.
  const char* upload_reply;
  // The exact form body expected of the single upload.
  const char* upload_body;
  // Whether the shell starts the script updater again afterwards.
  bool started_again;
  // Whether the upload counts as received.
  bool received;
};

// Prints only the name, so failure output shows the row's name instead of the struct's raw bytes.
void PrintTo(const ProceedStep& step, std::ostream* out) { *out << step.what; }

class ProceedStepTest : public ProductRunTest, public ::testing::WithParamInterface<ProceedStep> {};

TEST_P(ProceedStepTest, UploadsAndStartsTheScriptUpdaterAgainWhenTheInstallationDidNotTakeIt) {
  const ProceedStep& c = GetParam();
  if (!c.installer_present) fakes_.files.Delete(kInstaller);
  InstallerExits(300, c.installer_present);
  fakes_.http.SetResponse(kUploadUrl, FakeHttpResponse::Ok(c.upload_reply));
  RunVisually([&] { PressProceedWhenReady({{"ContactNameEdit", c.contact_name}, {"EmailEdit", c.contact_email}}); });

  std::vector<std::string> upload_bodies;
  for (const FakeHttpRequest& request : fakes_.http.requests()) {
    if (request.url == kUploadUrl) upload_bodies.push_back(request.body);
  }
  // Exactly one upload, compared by its whole body.
  EXPECT_EQ(upload_bodies, std::vector<std::string>{c.upload_body});
  ASSERT_EQ(fakes_.shell.Calls().size(), c.started_again ? 1u : 0u);
  if (c.started_again) {
    EXPECT_EQ(fakes_.shell.Calls()[0].target, kScriptUpdaterPath);
    EXPECT_EQ(fakes_.shell.Calls()[0].parameters, "");
  }
  EXPECT_EQ(Logged("Uploaded current version status."), c.received);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].at("Client_Alert_Sub_Code"), "SUCCESS");
}

// Empty answers still send empty fields; the reply "GOT IT" in capitals is not taken as a receipt,
// so the reply match is case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    EdgesOfTheStep, ProceedStepTest,
    ::testing::Values(
        ProceedStep{"EmptyContactAnswer", "", "", true, "ok, Got It",
                    "CurrentVer=7.4.0.0&PastVer=7.3.0.0&LocalNum=0042&ProgCode=VT+EXPRESS&UnionCode=KARU"
                    "&ActionCode=SCRIPT_UPDATER&ContactName=&ContactEMail=",
                    false, true},
        ProceedStep{"MissingInstallerFile", "Jo Smith", "jo@local.test", false, "ok, Got It",
                    "CurrentVer=7.4.0.0&PastVer=0.0.0.0&LocalNum=0042&ProgCode=VT+EXPRESS&UnionCode=KARU"
                    "&ActionCode=SCRIPT_UPDATER&ContactName=Jo+Smith&ContactEMail=jo@local.test",
                    true, true},
        ProceedStep{"ReplyInOtherLetterCase", "Jo Smith", "jo@local.test", true, "GOT IT",
                    "CurrentVer=7.4.0.0&PastVer=7.3.0.0&LocalNum=0042&ProgCode=VT+EXPRESS&UnionCode=KARU"
                    "&ActionCode=SCRIPT_UPDATER&ContactName=Jo+Smith&ContactEMail=jo@local.test",
                    false, false}),
    [](const ::testing::TestParamInfo<ProceedStep>& info) { return std::string(info.param.what); });

// Every place that sends the run's alert pads the local number: 7 travels as
// 0007 in the alert and in its report.
struct AlertPlace {
  const char* what;
  const char* server_ini;  // nullptr: the update server has none
  std::uint16_t installer_minor;  // the installer is 7.<minor>; 4 is the offered version
  // Click Proceed once it is ready.
  bool press_proceed;
  // Refuse the status upload, sending the Proceed step down its error path.
  bool upload_refused;
  // Refuse the first alert so a later place delivers it.
  bool first_alert_refused;
  const char* banner;  // in the delivered alert's report; nullptr: none
};

void PrintTo(const AlertPlace& place, std::ostream* out) { *out << place.what; }

class LocalNumberInAlertsTest : public ProductRunTest, public ::testing::WithParamInterface<AlertPlace> {};

TEST_P(LocalNumberInAlertsTest, LocalNumberSevenTravelsAs0007) {
  const AlertPlace& c = GetParam();
  // Local number 7 in install.ini must travel padded to four digits, 0007.
  fakes_.files.AddFile(kInstallIni, "[Settings]\r\nLocalNumber=7\r\n");
  // An earlier run's settings, for a place that comes before this run writes them.
  fakes_.files.AddFile(kSettingsFile, "[Settings]\r\nLocal_Num=7\r\nOld_File_Version=7.3.0.0\r\n");
  fakes_.versions.SetVersion(kInstaller, 7, c.installer_minor, 0, 0);
  if (c.server_ini) {
    OfferServerIni(c.server_ini);
  } else {
    fakes_.http.SetResponse(std::string(kServerPath) + "VantrellExpressUpdater.ini",
                            FakeHttpResponse::Status(404, "Not Found", "gone"));
  }
  InstallerExits(300);
  if (c.upload_refused) fakes_.http.SetResponse(kUploadUrl, Refused());
  if (c.first_alert_refused) AnswerAlerts({Refused(), Acknowledgement()});
  RunVisually([&] {
    if (c.press_proceed) PressProceedWhenReady();
    if (c.upload_refused) {
      // Close is clicked only after an alert was delivered, so the error path's alert goes out
      // first.
      When([&] { return dialog_->Alerted() && dialog_->Form().Actionable("CloseBtn"); },
           [&] { view_.QueueClick("CloseBtn"); });
    }
  });

  const auto alerts = Alerts();
  // Every attempt, delivered or refused, must carry the padded number.
  ASSERT_EQ(alerts.size(), c.first_alert_refused ? 2u : 1u);
  for (std::size_t i = 0; i < alerts.size(); ++i) {
    EXPECT_EQ(alerts[i].at("Local_Code"), "0007") << i;
    EXPECT_TRUE(DataHas(i, "\r\nLocalNum=0007\r\n")) << AlertData(i);
  }
  // The last alert is the delivered one; with no banner expected, no "\r\n*** " marker may appear
  // in it.
  const std::string delivered = AlertData(alerts.size() - 1);
  if (c.banner) {
    EXPECT_NE(delivered.find(c.banner), std::string::npos) << delivered;
  } else {
    EXPECT_EQ(delivered.find("\r\n*** "), std::string::npos) << delivered;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryPlace, LocalNumberInAlertsTest,
    ::testing::Values(
        AlertPlace{"TimerHandlerEnd", kInstallingIni, 4, false, false, false, nullptr},
        AlertPlace{"ProceedStepEnd", kInstallingIni, 3, true, false, false, nullptr},
        AlertPlace{"ProceedStepError", kInstallingIni, 3, true, true, false, "\r\n*** EXCEPTION ***\r\n"},
        AlertPlace{"ApplicationHandler", kInstallingIni, 3, true, true, true,
                   "\r\n*** UNHANDLED APPLICATION EXCEPTION ***\r\n"},
        AlertPlace{"AfterAFailedUpdate", "FILE0NAME=x.exe\r\n", 3, false, false, false, kUpdateFailureBanner},
        AlertPlace{"Preparation", nullptr, 3, false, false, false,
                   "\r\n*** FAILURE DOWNLOADING/LOADING SERVER INI ***\r\n"}),
    [](const ::testing::TestParamInfo<AlertPlace>& info) { return std::string(info.param.what); });

// However a listed program's run fails, the update ends with the dialog in
// its full layout, the problem caption readable, and Close working.
struct FailedRun {
  const char* what;
  // The FILE0WAIT value in milliseconds, written into the offered ini as text.
  const char* wait;
  // Sets up the failure on the fakes before the run.
  std::function<void(FakeProcesses&, FakeShell&, FakeClock&)> arrange;
};

void PrintTo(const FailedRun& run, std::ostream* out) { *out << run.what; }

class FailedListedRunTest : public ProductRunTest, public ::testing::WithParamInterface<FailedRun> {};

TEST_P(FailedListedRunTest, LeavesTheDialogClosableWithTheProblemCaption) {
  OfferServerIni(std::string("FILECOUNT=1\r\nFILE0NAME=tool.exe\r\nFILE0VERSION=1.0.0.0\r\nFILE0WAIT=") +
                 GetParam().wait + "\r\n");
  OfferFile("tool.exe");
  GetParam().arrange(fakes_.processes, fakes_.shell, fakes_.clock);
  RunVisually();
  EXPECT_FALSE(dialog_->Form().Showing()) << "Close ended the run";
  EXPECT_EQ(dialog_->Form().FormHeight(), 161);
  EXPECT_EQ(dialog_->Form().Height("JobTitlePanel"), 77);
  // The progress panel shows again, so the dialog is in its full layout.
  EXPECT_GT(dialog_->Form().Height("ProgressPanel"), 0);
  EXPECT_EQ(JobCaption(), kProblemCaption);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].at("Client_Alert_Sub_Code"), "FAILURE");
  EXPECT_TRUE(DataHas(0, kUpdateFailureBanner));
}

INSTANTIATE_TEST_SUITE_P(EveryWayARunFails, FailedListedRunTest,
                         ::testing::Values(FailedRun{"ShellRefuses", "0",
                                                     [](FakeProcesses&, FakeShell& shell, FakeClock&) {
                                                       shell.SetResult({2, "Not found"});
                                                     }},
                                           FailedRun{"StartFails", "5000",
                                                     [](FakeProcesses& processes, FakeShell&, FakeClock&) {
                                                       processes.AddChild(
                                                           FakeChildScript::StartFails("8: Exec format error"));
                                                     }},
                                           FailedRun{"TimeOut", "100",
                                                     [](FakeProcesses& processes, FakeShell&, FakeClock& clock) {
                                                       // A child that never ends and a clock moving 40 ms
                                                       // at a time: the 100 ms wait runs out after three
                                                       // steps, at 120 ms.
                                                       processes.AddChild(FakeChildScript::NeverEnds());
                                                       clock.SetAutoAdvance(std::chrono::milliseconds(40));
                                                     }},
                                           FailedRun{"FailingExitCode", "5000",
                                                     [](FakeProcesses& processes, FakeShell&, FakeClock&) {
                                                       // Exit code 1 is a failing exit.
                                                       processes.AddChild(FakeChildScript::Exits(1));
                                                     }}),
                         [](const ::testing::TestParamInfo<FailedRun>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace qel::testing
