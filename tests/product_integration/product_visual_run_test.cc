// Visual runs of the product dialog, in-process on the Qt offscreen
// platform, against an update server and the reference support server on
// 127.0.0.1. A driver plays the user: it presses Proceed when it is
// enabled, answers the contact prompt, and presses Close once the dialog
// shows the run's outcome.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/entry_point.h"
#include "platform/curl/curl_http_client_factory.h"
#include "platform/platform.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_network_paths.h"
#include "platform/posix/posix_processes.h"
#include "platform/posix/posix_proxy_settings.h"
#include "platform/posix/posix_shell.h"
#include "platform/posix/posix_system_info.h"
#include "platform/posix/posix_version_resources.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_view.h"
#include "product/vantrell_updater_dialog.h"
#include "testing/demo/demo_installation.h"
#include "testing/fakes/program_file_at.h"
#include "testing/files/whole_file.h"
#include "testing/net/local_http_server.h"
#include "testing/net/temp_dir.h"
#include "testing/support_server/support_server.h"
#include "tests/product/closed_window_check.h"
#include "utils/deployment_settings.h"
#include "utils/file_version.h"
#include "utils/ini_file.h"

namespace qel::testing {
namespace {

namespace fs = std::filesystem;

// Drive presses Close only when the job caption matches one of these two texts or starts with the
// problem text.
constexpr char kUpdatedCaption[] = "Vantrell® Express was updated!\r\nYou may now close this window.";
constexpr char kUpToDateCaption[] = "Your version is up to date.\r\nNo Update is needed at this time.";

// The statics make one application per process, however many tests call this. Because setenv does
// not overwrite, a platform already chosen in the environment is kept.
void StartQt() {
  static int argc = 1;
  static char name[] = "product_integration_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static platform::QtApplication application(argc, argv);
}

class ProductVisualRunTest : public ::testing::Test {
 protected:
  // The working folder is saved here and restored in the destructor, so a run that changes it does
  // not affect later tests.
  ProductVisualRunTest() : saved_folder_(fs::current_path()) {
    StartQt();
    demo::MakeSecrets(deployment_);
    support_ = std::make_unique<SupportServer>(demo::SupportSecretsFor(deployment_), clock_);
    support_->Start();
    fs::create_directories(update_root_);
    // The update server serves update_root_ at "/"; Offer publishes into a folder below it.
    if (!update_server_.routes().set_mount_point("/", update_root_)) ADD_FAILURE() << "cannot serve " << update_root_;
    update_server_.Start();
    demo::UseLocalServers(deployment_, update_server_.port(), support_->BaseUrl());
    deployment_.http_timeout_ms = 5000;
    // Local number 42 is the one the reports later show padded as "0042".
    installation_ = std::make_unique<demo::DemoInstallation>(temp_.File("inst"), deployment_, 42);
    fs::create_directories(installation_->root() + "/Utils");
    // The contact file starts with a name only; a run that prompts is expected to write the e-mail
    // address too.
    files::WriteTextFile(installation_->root() + "/Utils/Contact.ini", "[MAIN]\r\nContact=Jo Smith\r\n");
    files_ = std::make_unique<ProgramFileAt>(installation_->Program());
  }
  ~ProductVisualRunTest() override {
    fs::current_path(saved_folder_);
    support_->Stop();
    update_server_.Stop();
  }

  void Offer(const std::string& help_location = "") {
    demo::Publish(demo::StandardOffer(help_location), update_root_ + demo::kLowerCaseServerFolder);
  }

  // One run of the program's main job with the product dialog, the driver
  // playing the user. Returns the exit status.
  int Run() {
    platform::PosixProcesses processes;
    platform::PosixShell shell(*files_);
    platform::PosixVersionResources versions(*files_);
    platform::PosixSystemInfo system;
    platform::PosixProxySettings proxy([](const std::string&) { return std::nullopt; });
    platform::PosixNetworkPaths network_paths;
    platform::PosixClock clock;
    platform::QtView view;
    // The settings are read from the installation's Updates folder on each run, so the HTTP client
    // gets that timeout and CA list.
    const DeploymentSettings settings =
        LoadDeploymentSettings(*files_, installation_->Updates(), demo::kProgramName);
    platform::CurlHttpClientFactory http({settings.HttpTimeoutMs, settings.CACertificates});
    platform::Platform platform{*files_, processes, shell, versions, system, proxy, network_paths, clock, view, http};

    TqelVantrellUpdaterDialogForm* dialog = nullptr;
    // The raw pointer lets the driver reach the dialog while the engine owns it through the
    // base-class pointer the factory returns.
    const DialogFactory factory = [&dialog](platform::Platform& p, platform::View& v, DeploymentSettings s,
                                            std::vector<std::string> arguments) {
      auto made = std::make_unique<TqelVantrellUpdaterDialogForm>(p, v, std::move(s), std::move(arguments));
      dialog = made.get();
      return std::unique_ptr<TqelCustUpdaterDialogForm>(std::move(made));
    };
    QTimer driver;
    driver.setInterval(20);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Every 20 ms tick does nothing until the dialog exists. After 60 s the tick records a failure
    // and presses Close, so a stuck run ends instead of hanging the test.
    QObject::connect(&driver, &QTimer::timeout, [&] {
      if (dialog == nullptr) return;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the run did not end; job caption: " << dialog->Form().Caption("JobLabel");
        dialog->CloseBtnClick();
        return;
      }
      Drive(view, *dialog);
    });
    driver.start();
    // The main job runs its own event loop here, and the driver's ticks fire inside it.
    const int status = VantrellExpressUpdater(platform, view, settings, {}, factory, std::cerr);
    driver.stop();
    return status;
  }

  void Drive(platform::QtView& view, TqelVantrellUpdaterDialogForm& dialog) {
    // An open modal takes priority: while it is shown, the dialog's own buttons are not pressed.
    if (QWidget* modal = QApplication::activeModalWidget()) return AnswerModal(modal);
    platform::QtFormWindow* window = view.Window(dialog.Form());
    if (window == nullptr) return;
    platform::FormModel& form = dialog.Form();
    if (form.Actionable("ProceedBitBtn")) {
      // The help link counts as shown only when both the form model and the real widget say it is
      // visible at the moment Proceed is pressed.
      link_shown_while_waiting_ = form.Visible("MoreInfoLabel") && window->Widget("MoreInfoLabel")->isVisible();
      Press(window->Widget("ProceedBitBtn"));
      return;
    }
    const std::string caption = form.Caption("JobLabel");
    // Close is pressed only once an outcome caption is up, so a run is never cut short while it is
    // still working.
    const bool outcome = caption == kUpdatedCaption || caption == kUpToDateCaption ||
                         caption.starts_with("There was a problem updating.");
    if (outcome && form.Actionable("CloseBtn")) {
      caption_at_close_ = caption;
      // The caption panel's height is recorded before Close, so a test can check that the panel
      // still has room for the caption.
      caption_height_at_close_ = window->Widget("JobTitlePanel")->height();
      Press(window->Widget("CloseBtn"));
    }
  }

  // The contact prompt gets the user's details and OK; any message box is
  // noted and closed.
  void AnswerModal(QWidget* modal) {
    if (modal->objectName() == "ContactForm") {
      ++contact_prompts_;
      Type(modal, "ContactNameEdit", "Jo Smith");
      Type(modal, "EmailEdit", "jo@local.test");
      Press(modal->findChild<QAbstractButton*>("BitBtn1"));
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      boxes_.push_back(box->text().toStdString());
      box->accept();
    }
  }
  // A press handled after the driver's tick, as a user's click is: the
  // handlers it starts may wait for further ticks.
  static void Press(QWidget* button) {
    ASSERT_NE(qobject_cast<QAbstractButton*>(button), nullptr);
    // The queued call makes the click run after this tick returns, not inside it.
    QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
  }
  static void Type(QWidget* form, const char* edit_name, const QString& text) {
    auto* edit = form->findChild<QLineEdit*>(edit_name);
    ASSERT_NE(edit, nullptr) << edit_name;
    // Selecting all first makes the insert replace any prefilled text rather than add to it.
    edit->selectAll();
    edit->insert(text);
  }

  std::string VersionOf(const std::string& path) {
    platform::PosixVersionResources versions(*files_);
    return FileVersionText(versions, path);
  }
  std::string Contact(const std::string& key) {
    IniFile ini(*files_, installation_->root() + "/Utils/Contact.ini");
    // "<missing>" marks a key the run never wrote.
    return ini.ReadString("MAIN", key, "<missing>");
  }

  fs::path saved_folder_;
  net::TempDir temp_;
  std::string update_root_ = temp_.File("www");
  net::LocalHttpServer update_server_;
  platform::PosixClock clock_;
  demo::DeploymentValues deployment_;
  std::unique_ptr<SupportServer> support_;
  std::unique_ptr<demo::DemoInstallation> installation_;
  std::unique_ptr<ProgramFileAt> files_;

  // What the driver saw during the run, checked by the tests after Run returns.
  int contact_prompts_ = 0;
  bool link_shown_while_waiting_ = false;
  std::string caption_at_close_;
  int caption_height_at_close_ = 0;
  std::vector<std::string> boxes_;
};

// A full update installs the offered installer after one contact prompt. It then uploads one
// status record and sends one success alert, whose report starts with the current version, past
// version and padded local number.
TEST_F(ProductVisualRunTest, ProceedInstallsTheOfferedVersionAndReportsIt) {
  Offer(update_server_.Url("/notes.html"));
  ASSERT_EQ(Run(), 0);

  EXPECT_EQ(VersionOf(installation_->Admin(demo::kInstaller)), demo::kOfferedVersion);
  EXPECT_EQ(contact_prompts_, 1);
  EXPECT_TRUE(link_shown_while_waiting_);
  EXPECT_EQ(caption_at_close_, kUpdatedCaption);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(Contact("Contact"), "Jo Smith");
  EXPECT_EQ(Contact("Email"), "jo@local.test");

  const auto uploads = support_->Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].Field("CurrentVer"), demo::kOfferedVersion);
  EXPECT_EQ(uploads[0].Field("PastVer"), demo::kInstalledVersion);
  EXPECT_EQ(uploads[0].Field("LocalNum"), "0042");
  EXPECT_EQ(uploads[0].Field("ContactName"), "Jo Smith");
  EXPECT_EQ(uploads[0].Field("ContactEMail"), "jo@local.test");
  EXPECT_EQ(uploads[0].user_agent, "Mozilla/4.0+(compatible;+MSIE+6.0;+Windows+NT+5.1;+SV1)");

  const auto alerts = support_->Alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_TRUE(alerts[0].valid);
  EXPECT_EQ(alerts[0].Field("App_Name"), "VT EXPRESS");
  EXPECT_EQ(alerts[0].Field("Local_Code"), "0042");
  EXPECT_EQ(alerts[0].Field("Union_Code"), "KARU");
  EXPECT_EQ(alerts[0].Field("Client_Alert_Code"), "WEB_UPDATER");
  EXPECT_EQ(alerts[0].Field("Client_Alert_Sub_Code"), "SUCCESS");
  const std::string report = alerts[0].Field("Client_Alert_Data");
  EXPECT_TRUE(report.starts_with(std::string("CurrentVer=") + demo::kOfferedVersion + "\r\nPastVer=" +
                                 demo::kInstalledVersion + "\r\nLocalNum=0042\r\n"))
      << report;
  EXPECT_NE(report.find("Uploaded current version status."), std::string::npos) << report;
}

TEST_F(ProductVisualRunTest, EverythingCurrentSendsOneFailureAlert) {
  Offer();
  // Copying the demo script updater over the installer makes the installation current, so nothing
  // is installed and no contact prompt is shown.
  fs::copy_file(QEL_DEMO_SCRIPT_UPDATER_PATH, installation_->Admin(demo::kInstaller),
                fs::copy_options::overwrite_existing);
  ASSERT_EQ(Run(), 0);

  EXPECT_EQ(contact_prompts_, 0);
  EXPECT_EQ(caption_at_close_, kUpToDateCaption);
  EXPECT_TRUE(support_->Uploads().empty());
  const auto alerts = support_->Alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].Field("Client_Alert_Sub_Code"), "FAILURE");
  // Even a run with nothing to install sends a FAILURE alert, with the engine's not-updated text
  // in its data.
  EXPECT_NE(alerts[0].Field("Client_Alert_Data").find("VTX NOT UPDATED"), std::string::npos);
}

TEST_F(ProductVisualRunTest, PreparationFailureIsShownAndAlertedOnce) {
  // Nothing is published: the server INI is not found.
  ASSERT_EQ(Run(), 0);

  // The classification reads the whole message, response headers included
  // ("Keep-Alive: timeout=5" counts as a time-out).
  EXPECT_TRUE(caption_at_close_.starts_with("There was a problem updating.\r\n")) << caption_at_close_;
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(support_->Uploads().empty());
  const auto alerts = support_->Alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].Field("Client_Alert_Sub_Code"), "FAILURE");
  EXPECT_NE(alerts[0].Field("Client_Alert_Data").find("\r\n*** FAILURE DOWNLOADING/LOADING SERVER INI ***\r\n"),
            std::string::npos);
  // The failed preparation leaves the installer at its old version.
  EXPECT_EQ(VersionOf(installation_->Admin(demo::kInstaller)), demo::kInstalledVersion);
}

// With the support server stopped, the install still completes, but the failed upload turns the
// final caption into the problem text and no alert arrives.
TEST_F(ProductVisualRunTest, SupportServerDownStillLetsTheRunEnd) {
  Offer();
  support_->Stop();
  ASSERT_EQ(Run(), 0);

  EXPECT_EQ(VersionOf(installation_->Admin(demo::kInstaller)), demo::kOfferedVersion);
  EXPECT_EQ(contact_prompts_, 1);
  EXPECT_TRUE(caption_at_close_.starts_with("There was a problem updating.")) << caption_at_close_;
  EXPECT_TRUE(support_->Alerts().empty());
}

TEST_F(ProductVisualRunTest, AListedProgramThatTimesOutLeavesTheCaptionShownAndCloseWorking) {
  const std::string slow_tool = temp_.File("slow-tool.sh");
  files::WriteTextFile(slow_tool, "#!/bin/sh\nsleep 30\n");
  demo::Offer offer = demo::StandardOffer();
  // Listed before the standard files, the tool sleeps far longer than its WAIT value allows. The
  // run therefore fails at it, with one error box and a time-out text in the alert.
  offer.files.insert(offer.files.begin(), demo::OfferedFile{"SlowTool.exe", slow_tool, "1.0.0.0", {{"WAIT", "500"}}});
  demo::Publish(offer, update_root_ + demo::kLowerCaseServerFolder);
  ASSERT_EQ(Run(), 0);

  EXPECT_TRUE(caption_at_close_.starts_with("There was a problem updating.")) << caption_at_close_;
  EXPECT_GT(caption_height_at_close_, 0) << "the caption strip has its height back";
  ASSERT_EQ(boxes_.size(), 1u) << "the update error's box";
  const auto alerts = support_->Alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].Field("Client_Alert_Sub_Code"), "FAILURE");
  EXPECT_NE(alerts[0].Field("Client_Alert_Data").find("exceeded timeout setting"), std::string::npos);
}

// The shared check gets a 3000 ms timer, so a wait that starts anyway is woken and the test fails
// instead of hanging.
TEST(ClosedWindowTest, TheInstallerStepDoesNotWaitOnAClosedWindow) {
  StartQt();
  platform::QtView view;
  // A wait that starts anyway has the timer's event to wake it.
  ExpectTheInstallerStepNotToWaitOnAClosedWindow(
      view, [](std::function<void()> later) { QTimer::singleShot(3000, std::move(later)); });
}

}  // namespace
}  // namespace qel::testing
