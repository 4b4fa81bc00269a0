#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/cust_updater_dialog.h"
#include "engine/display_name.h"
#include "platform/headless/headless_view.h"
#include "testing/fakes/fake_platform.h"
#include "utils/deployment_settings.h"

namespace qel::engine_test {

// The engine dialog with its protected state in reach of the tests.
class TestDialog : public TqelCustUpdaterDialogForm {
 public:
  using TqelCustUpdaterDialogForm::TqelCustUpdaterDialogForm;
  using TqelCustUpdaterDialogForm::FContinueUpdating;
  using TqelCustUpdaterDialogForm::FCurrentFileNumberOfInterest;
  using TqelCustUpdaterDialogForm::FCurrentFileOfInterest;
  using TqelCustUpdaterDialogForm::FCurrentStep;
  using TqelCustUpdaterDialogForm::FErrorUpdating;
  using TqelCustUpdaterDialogForm::FOldProgMaxToSend;
  using TqelCustUpdaterDialogForm::FStopping;
  using TqelCustUpdaterDialogForm::FUsingDefaultLocation;
  using TqelCustUpdaterDialogForm::FVTXUpdated;
};

// The program "/program/updater" with every platform piece faked, an update
// server at "http://server/" named by the local INI, and a scripted view.
class EngineTest : public ::testing::Test {
 protected:
  static constexpr const char* kFolder = "/program/";
  static constexpr const char* kServer = "http://server/";
  static constexpr const char* kLocalIni = "/program/updater_Local.ini";
  static constexpr const char* kServerIniUrl = "http://server/updater.ini";

  explicit EngineTest(platform::HeadlessView::Mode mode = platform::HeadlessView::Mode::kScripted) : view(mode) {
    fakes.files.SetProgramFile("/program/updater");
    fakes.files.AddDirectory("/program");
    settings.UpdateServerHost = "default.host";
    settings.SupportEmailAddress = "help@maker.test";
  }
  // The entry point renames the product for the whole program.
  ~EngineTest() override { ProductDisplayName = saved_display_name_; }

  // A non-visual run that takes the server from the local INI.
  void UseConsoleLocalIni(const std::string& extra = "") {
    fakes.files.AddFile(kLocalIni, "SERVERPATH=http://server/\r\nCONSOLE=\r\n" + extra);
  }
  // A visual run that takes the server from the local INI.
  void UseVisualLocalIni(const std::string& extra = "") {
    fakes.files.AddFile(kLocalIni, "SERVERPATH=http://server/\r\n" + extra);
  }

  // Serves a valid server INI (the marker line first) with `lines`.
  void ServeServerIni(const std::string& lines) {
    fakes.http.SetResponse(kServerIniUrl, testing::FakeHttpResponse::Ok("FOUNDIT\r\n" + lines));
  }
  void ServeFile(const std::string& name, std::string body) {
    fakes.http.SetResponse(kServer + name, testing::FakeHttpResponse::Ok(std::move(body)));
  }

  std::unique_ptr<TestDialog> MakeDialog(std::vector<std::string> arguments = {}) {
    auto dialog = std::make_unique<TestDialog>(fakes.platform, view, settings, std::move(arguments));
    dialog->CreateForm();
    return dialog;
  }

  // The lines of the dialog's log list.
  static std::vector<std::string> Log(TestDialog& dialog) {
    return dialog.LogStrings() ? dialog.LogStrings()->Lines() : std::vector<std::string>{};
  }
  // The texts shown in the status display.
  static std::vector<std::string> Shown(TestDialog& dialog) {
    std::vector<std::string> texts;
    for (const platform::StatusLine& line : dialog.Form().Lines("ProgressMemo")) texts.push_back(line.text);
    return texts;
  }
  static bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines) {
      if (l == line) return true;
    }
    return false;
  }
  static int CountOf(const std::vector<std::string>& lines, const std::string& line) {
    int count = 0;
    for (const std::string& l : lines) count += l == line ? 1 : 0;
    return count;
  }
  std::string LocalIni() { return fakes.files.Content(kLocalIni).value_or("<missing>"); }
  std::vector<std::string> Requested() const {
    std::vector<std::string> urls;
    for (const testing::FakeHttpRequest& r : fakes.http.requests()) urls.push_back(r.url);
    return urls;
  }

  platform::HeadlessView view;
  testing::FakePlatform fakes{{.view = &view}};
  DeploymentSettings settings;

 private:
  std::string saved_display_name_ = ProductDisplayName;
};

}  // namespace qel::engine_test
