#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "alerts/alert_token.h"
#include "platform/headless/headless_view.h"
#include "product/vantrell_updater_dialog.h"
#include "testing/fakes/fake_platform.h"
#include "utils/deployment_settings.h"
#include "utils/ini_file.h"
#include "utils/text_utils.h"
#include "utils/url_encoding.h"

namespace qel::testing {

// The product dialog with its protected state in reach of the tests.
class ProductDialog : public TqelVantrellUpdaterDialogForm {
 public:
  using TqelVantrellUpdaterDialogForm::TqelVantrellUpdaterDialogForm;
  using TqelCustUpdaterDialogForm::FContinueUpdating;
  using TqelCustUpdaterDialogForm::FCurrentFileNumberOfInterest;
  using TqelCustUpdaterDialogForm::FCurrentFileOfInterest;
  using TqelCustUpdaterDialogForm::FErrorUpdating;
  using TqelCustUpdaterDialogForm::FShowForms;
  using TqelVantrellUpdaterDialogForm::FContactName;
  using TqelVantrellUpdaterDialogForm::FDecided;
  using TqelVantrellUpdaterDialogForm::FEmail;
  using TqelVantrellUpdaterDialogForm::FUpdateSucceeded;
};

// A headless view whose message loop, once the script is played out, lets
// the user press Close, as a user does when the update has ended.
class UserView : public platform::HeadlessView {
 public:
  using HeadlessView::HeadlessView;
  void RunMessageLoop(platform::FormModel& main_form) override {
    while (main_form.Showing() && PendingEvents() > 0) WaitAndHandleEvent();
    if (!main_form.Showing()) return;
    QueueClick("CloseBtn");
    HeadlessView::RunMessageLoop(main_form);
  }
};

inline constexpr char kProgramFile[] = "/inst/Updates/VantrellExpressUpdater";
inline constexpr char kProgramFolder[] = "/inst/Updates/";
inline constexpr char kSettingsFile[] = "/inst/Updates/VantrellExpressUpdaterParams.ini";
inline constexpr char kInstallIni[] = "/inst/Admin/Client/install.ini";
inline constexpr char kInstaller[] = "/inst/Admin/VTKARUEXP.exe";
inline constexpr char kStarter[] = "/inst/Updates/qelUpdaterStarter.exe";
inline constexpr char kScriptUpdaterPath[] = "/inst/Updates/VantrellExpressScriptUpdater.exe";
inline constexpr char kServerPath[] = "http://updates.test/updates/vantrellexpress/";
inline constexpr char kSupportBase[] = "http://support.test";
inline constexpr char kAlertUrl[] = "http://support.test/scripts/qelisapi.dll/alert";
inline constexpr char kUploadUrl[] = "http://support.test/scripts/qelisapi.dll/runningupload";
inline constexpr char kPassphrase[] = "Test-Phrase-42";
inline constexpr char kAckText[] = "ACK-OK";

// An installation of Vantrell® Express at /inst with the updater in
// /inst/Updates, an update server and a support server, all in memory.
// Versions: installer 7.3.0.0, updater starter 2.2.2.5; local number 42.
class ProductTest : public ::testing::Test {
 protected:
  ProductTest() {
    fakes_.files.SetProgramFile(kProgramFile);
    fakes_.files.AddFile(kProgramFile, "program");
    fakes_.files.AddFile(kInstallIni, "[Settings]\r\nLocalNumber=42\r\n");
    AddVersionedFile(kInstaller, 7, 3, 0, 0);
    AddVersionedFile(kStarter, 2, 2, 2, 5);
    fakes_.files.AddDirectory("/inst/Utils");
    fakes_.system.SetMajorVersion(6);
    fakes_.system.SetPolicyInteger(kPolicyKey, "EnableLUA", 1);
    fakes_.http.SetResponse(kUploadUrl, FakeHttpResponse::Ok("ok, Got It"));
    settings_.WebServerHost = "updates.test";
    settings_.SupportServerBaseURL = kSupportBase;
    settings_.SupportEmailAddress = "help@quellwright.test";
    settings_.SupportPhoneNumber = "555-0100";
    settings_.CryptoPassphrase = kPassphrase;
    settings_.AlertValidationValue = "6021987745310094";
    settings_.AlertAckText = kAckText;
  }

  static constexpr char kPolicyKey[] =
      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";

  void AddVersionedFile(const std::string& path, std::uint16_t a, std::uint16_t b, std::uint16_t c,
                        std::uint16_t d) {
    fakes_.files.AddFile(path, "binary");
    fakes_.versions.SetVersion(path, a, b, c, d);
  }

  std::string AckToken() {
    FakeClock clock;
    return EncryptString(CryptoKeyFromPassphrase(kPassphrase), clock, kAckText);
  }

  // The support server's answers to the run's alerts, in order; without
  // them every alert is acknowledged.
  void AnswerAlerts(const std::vector<FakeHttpResponse>& answers) {
    alerts_answered_in_order_ = true;
    for (const FakeHttpResponse& answer : answers) fakes_.http.AddResponse(answer);
  }
  // Every post to the support server is refused.
  void SupportServerDown() {
    alerts_answered_in_order_ = true;
    fakes_.http.SetResponse(kAlertUrl, Refused());
    fakes_.http.SetResponse(kUploadUrl, Refused());
  }
  FakeHttpResponse Acknowledgement() { return FakeHttpResponse::Ok(UrlEncode(AckToken())); }
  static FakeHttpResponse Refused() { return FakeHttpResponse::Failing(10061, "Connection refused"); }

  // The server INI the update server offers (the marker is added).
  void OfferServerIni(const std::string& text, const std::string& name = "VantrellExpressUpdater") {
    fakes_.http.SetResponse(std::string(kServerPath) + name + ".ini", FakeHttpResponse::Ok(text + "FOUNDIT\r\n"));
  }
  void OfferFile(const std::string& name, std::string content = "new file") {
    fakes_.http.SetResponse(std::string(kServerPath) + name, FakeHttpResponse::Ok(std::move(content)));
  }

  // The dialog, created (FormCreate has run).
  ProductDialog& MakeDialog(std::vector<std::string> arguments = {}) {
    dialog_ = std::make_unique<ProductDialog>(fakes_.platform, view_, settings_, std::move(arguments));
    dialog_->CreateForm();
    return *dialog_;
  }
  // Created and prepared for a run (InitializeIt has run).
  ProductDialog& PreparedDialog() {
    ProductDialog& dialog = MakeDialog();
    dialog.InitializeIt();
    return dialog;
  }

  // A visual run: the start timer fires once the dialog is shown, then
  // what `script` queues happens; Close is pressed when all of it has been
  // played out.
  void RunVisually(const std::function<void()>& script = {}) {
    ProductDialog& dialog = dialog_ ? *dialog_ : MakeDialog();
    AcknowledgeAlertsUnlessAnswered();
    view_.QueueTimerTick("ProceedTimer");
    if (script) script();
    dialog.Start();
    dialog.DestroyForm();
  }
  void RunWithoutWindow() {
    fakes_.files.AddFile(std::string(kProgramFolder) + "VantrellExpressUpdater_Local.ini", "CONSOLE=\r\n");
    ProductDialog& dialog = dialog_ ? *dialog_ : MakeDialog();
    AcknowledgeAlertsUnlessAnswered();
    dialog.Start();
    dialog.DestroyForm();
  }

  void AcknowledgeAlertsUnlessAnswered() {
    if (!alerts_answered_in_order_) fakes_.http.SetResponse(kAlertUrl, Acknowledgement());
  }

  // Runs `then` at the first event delivery at which `ready` holds, as a
  // user who waits for the dialog to reach a state.
  void When(std::function<bool()> ready, std::function<void()> then, int tries = 200) {
    view_.QueueAction([this, ready, then, tries] {
      if (ready()) return then();
      if (tries == 0) return ADD_FAILURE() << "the awaited state never came";
      When(ready, then, tries - 1);
    });
  }
  // Runs `then` once `element` of the product form can be acted on.
  void WhenActionable(const std::string& element, std::function<void()> then) {
    When([this, element] { return dialog_->Form().Actionable(element); }, std::move(then));
  }
  // Presses Proceed once it is enabled, answering the contact prompt.
  void PressProceedWhenReady(std::map<std::string, std::string> contact = {{"ContactNameEdit", "Jo Smith"},
                                                                            {"EmailEdit", "jo@local.test"}}) {
    WhenActionable("ProceedBitBtn", [this, contact] {
      view_.AnswerNextModalWithOk(contact);
      view_.QueueClick("ProceedBitBtn");
    });
  }

  // The posts that reached a URL, each as its form fields (decoded).
  std::vector<std::map<std::string, std::string>> Posts(const std::string& url) const {
    std::vector<std::map<std::string, std::string>> posts;
    for (const FakeHttpRequest& request : fakes_.http.requests()) {
      if (request.url != url) continue;
      std::map<std::string, std::string> fields;
      for (const std::string& pair : Split(request.body, '&')) {
        const std::size_t equals = pair.find('=');
        fields[pair.substr(0, equals)] = FormDecode(pair.substr(equals + 1));
      }
      posts.push_back(fields);
    }
    return posts;
  }
  std::vector<std::map<std::string, std::string>> Alerts() const { return Posts(kAlertUrl); }
  std::vector<std::map<std::string, std::string>> Uploads() const { return Posts(kUploadUrl); }

  static std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
      const std::size_t end = text.find(separator, start);
      parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return parts;
  }

  std::vector<std::string> LogLines() const { return dialog_->LogStrings()->Lines(); }
  bool Logged(const std::string& line) const {
    const std::vector<std::string> lines = LogLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::string JobCaption() const { return dialog_->Form().Caption("JobLabel"); }
  std::string Setting(const std::string& key) {
    IniFile ini(fakes_.files, kSettingsFile);
    return ini.ReadString("Settings", key, "<missing>");
  }

  UserView view_;
  FakePlatform fakes_{{.view = &view_}};
  DeploymentSettings settings_;
  std::unique_ptr<ProductDialog> dialog_;
  bool alerts_answered_in_order_ = false;
};

}  // namespace qel::testing
