/*
 * Tests the product dialog's layout, its choice of server path and run switch, the Upgrade
 * Information link, and how an early error is shown and reported. Each test builds its dialog
 * through the ProductTest fixture. Where a run is needed, the test shows the form on the headless
 * view and queues clicks or actions. The view plays these out while ExecuteFile or event
 * processing waits.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/display_name.h"
#include "platform/error.h"
#include "tests/product/product_fixture.h"

namespace qel::testing {
namespace {

class ProductDialogTest : public ProductTest {
 protected:
  // ProductDisplayName is shared global state: the fixture sets it for every caption below, and
  // the destructor restores it for later tests.
  ProductDialogTest() : saved_name_(ProductDisplayName) { ProductDisplayName = "Vantrell® Express"; }
  ~ProductDialogTest() override { ProductDisplayName = saved_name_; }

  std::string saved_name_;
};

TEST_F(ProductDialogTest, CreatedDialogIsTheSmallProgressDialog) {
  ProductDialog& dialog = MakeDialog();
  platform::FormModel& form = dialog.Form();
  EXPECT_EQ(form.FormCaption(), "Vantrell® Express Updater");
  EXPECT_EQ(form.FormWidth(), 329);
  EXPECT_EQ(form.FormHeight(), 161);
  EXPECT_EQ(form.Height("JobTitlePanel"), 77);
  EXPECT_EQ(form.Caption("JobLabel"), "Preparing To Update!");
  EXPECT_EQ(form.Bounds("JobLabel").height, 77);
  EXPECT_TRUE(form.WordWrap("JobLabel"));
  EXPECT_EQ(form.Height("BottomPanel"), 33);
  // The progress panel gets the height left between the two fixed panels: 161 - 77 - 33 = 51.
  EXPECT_EQ(form.Height("ProgressPanel"), 161 - 77 - 33);
  EXPECT_EQ(form.Caption("Label1"), "Update Progress");
  // The error test below expects the bar filled to this same maximum of 4.
  EXPECT_EQ(form.ProgressMax("ProgressBar"), 4);
  EXPECT_EQ(form.Kind("Animate1"), platform::ElementKind::kAnimation);
  EXPECT_EQ(form.Bounds("Animate1").width, 16);
  EXPECT_FALSE(form.Visible("ActionPanel"));
  EXPECT_FALSE(form.Visible("ExternalAppPanel"));
  EXPECT_FALSE(form.Visible("StopBitBtn"));
  EXPECT_FALSE(form.Enabled("ProceedBitBtn"));
  EXPECT_TRUE(form.Enabled("CloseBtn"));
  EXPECT_EQ(form.Caption("CloseBtn"), "&Close");
  EXPECT_FALSE(form.Visible("MoreInfoLabel"));
  EXPECT_EQ(form.Caption("MoreInfoLabel"), "Upgrade Information");
  // The start timer stays off until the form is shown.
  EXPECT_FALSE(form.TimerEnabled("ProceedTimer"));
  EXPECT_EQ(form.TimerInterval("ProceedTimer"), 50);
}

TEST_F(ProductDialogTest, ShowingRecordsTheHeightAndArmsTheStartTimer) {
  ProductDialog& dialog = PreparedDialog();
  view_.Show(dialog.Form());
  EXPECT_TRUE(dialog.Form().TimerEnabled("ProceedTimer"));
  ASSERT_FALSE(dialog.Form().Lines("ProgressMemo").empty());
  EXPECT_EQ(dialog.Form().Lines("ProgressMemo").back().text, "Connecting to update server...");
}

TEST_F(ProductDialogTest, ServerPathLooksAtParametersThenLocalThenServerIni) {
  // The local INI wins over the server INI, and its value is lower-cased with the trailing blank
  // kept. A command-line parameter wins over both, and without TLS libraries even HTTPS comes back
  // as http.
  fakes_.files.AddFile("/inst/Updates/VantrellExpressUpdater_Local.ini", "SERVERPATH=http://Local/Path/ \r\n");
  ProductDialog& dialog = MakeDialog();
  dialog.InitializeIt();
  dialog.ServerIniList().Add("SERVERPATH=http://server/path/");
  EXPECT_EQ(dialog.GetServerPath(), "http://local/path/ ");  // blanks are kept

  ProductDialog& with_parameter = MakeDialog({"SERVERPATH=HTTPS://Param/X/"});
  with_parameter.InitializeIt();
  EXPECT_EQ(with_parameter.GetServerPath(), "http://param/x/");

  // With the local INI gone, the server INI list is the only source left.
  fakes_.files.Delete("/inst/Updates/VantrellExpressUpdater_Local.ini");
  ProductDialog& from_server = PreparedDialog();
  from_server.ServerIniList().Add("SERVERPATH=http://server/path/");
  EXPECT_EQ(from_server.GetServerPath(), "http://server/path/");
}

TEST_F(ProductDialogTest, DefaultLocationIsTheWebServerWithTheSchemeTheProgramSpeaks) {
  ProductDialog& dialog = PreparedDialog();
  EXPECT_EQ(dialog.GetDefaultServerPath(), "http://updates.test/updates/VantrellExpress/");
  EXPECT_EQ(dialog.GetServerPath(), "http://updates.test/updates/vantrellexpress/");
  // These three libraries in the program folder switch the computed path to https, while the
  // default path keeps its case and http.
  for (const char* name : {"libeay32.dll", "ssleay32.dll", "msvcr120.dll"}) {
    fakes_.files.AddFile(std::string(kProgramFolder) + name, "");
  }
  ProductDialog& with_tls = PreparedDialog();
  EXPECT_EQ(with_tls.GetServerPath(), "https://updates.test/updates/vantrellexpress/");
  EXPECT_EQ(with_tls.GetDefaultServerPath(), "http://updates.test/updates/VantrellExpress/");
}

TEST_F(ProductDialogTest, EveryFileRunsWithTheSilentSwitch) {
  ProductDialog& dialog = PreparedDialog();
  // The setup file and the script updater get the same switch, with its leading blank.
  EXPECT_EQ(dialog.GetParamsForFileRun("setup.exe"), " /s");
  EXPECT_EQ(dialog.GetParamsForFileRun(kScriptUpdater), " /s");
}

TEST_F(ProductDialogTest, UpgradeInformationLinkOpensOnlyWebPages) {
  ProductDialog& dialog = PreparedDialog();
  // Hovering underlines the label, and leaving restores exactly the default font style.
  dialog.MoreInfoLabelMouseEnter();
  EXPECT_TRUE(dialog.Form().Font("MoreInfoLabel").underline);
  dialog.MoreInfoLabelMouseLeave();
  EXPECT_EQ(dialog.Form().Font("MoreInfoLabel"), platform::FontStyle{});

  // The location arrives with the script updater's entry.
  dialog.ServerIniList().Add("FILE0HELP_LOCATION=/usr/bin/xterm");
  // For a local program path, the queued click on the link opens nothing, and Close ends the wait;
  // the shell is never called.
  view_.Show(dialog.Form());
  view_.QueueAction([&] { dialog.MoreInfoLabelClick(); });
  view_.QueueClick("CloseBtn");
  EXPECT_TRUE(dialog.ExecuteFile(kScriptUpdater, true, true));
  EXPECT_FALSE(dialog.Form().Visible("MoreInfoLabel"));
  EXPECT_TRUE(fakes_.shell.Calls().empty());

  ProductDialog& web = PreparedDialog();
  web.ServerIniList().Add("FILE0HELP_LOCATION=https://updates.test/notes.html");
  view_.Show(web.Form());
  // With a web address the same click reaches the shell once, with the address passed unchanged.
  view_.QueueClick("MoreInfoLabel");
  view_.QueueClick("CloseBtn");
  EXPECT_TRUE(web.ExecuteFile(kScriptUpdater, true, true));
  ASSERT_EQ(fakes_.shell.Calls().size(), 1u);
  EXPECT_EQ(fakes_.shell.Calls()[0].target, "https://updates.test/notes.html");
}

TEST_F(ProductDialogTest, ErrorBeforeAnyFileRanShowsItsCaptionInTheDesignedLayout) {
  ProductDialog& dialog = PreparedDialog();
  view_.Show(dialog.Form());
  // PreparedDialog does not arm the alert acknowledgement, so it is set here for the alert the
  // error sends.
  fakes_.http.SetResponse(kAlertUrl, Acknowledgement());
  // This is thrown from event handling before any file ran. The timeout becomes a support caption,
  // the panel heights stay as designed and the bar fills to its maximum. The original text goes to
  // the alert and the log.
  view_.QueueAction([] { throw Exception("Synapse TCP/IP Socket error 10060: Connection timed out"); });
  view_.ProcessPendingEvents();
  platform::FormModel& form = dialog.Form();
  EXPECT_EQ(form.Height("JobTitlePanel"), 77);
  EXPECT_EQ(form.FormHeight(), 161);
  EXPECT_EQ(form.Caption("JobLabel"),
            "There was a problem updating.\r\nThe update server took too long to respond.\r\nPlease contact "
            "\r\nhelp@quellwright.test.");
  EXPECT_EQ(form.ProgressPosition("ProgressBar"), 4);
  EXPECT_TRUE(form.Enabled("CloseBtn"));
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_NE(Alerts()[0].at("Client_Alert_Data").find("*** UNHANDLED APPLICATION EXCEPTION ***"), std::string::npos);
  EXPECT_TRUE(Logged("Exception:  Synapse TCP/IP Socket error 10060: Connection timed out"));
}

}  // namespace
}  // namespace qel::testing
