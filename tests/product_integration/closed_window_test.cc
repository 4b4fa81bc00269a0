// Close pressed at a pump between two entries closes the real window; when a
// later entry is the script updater, already in place, its step must not
// start a wait for Proceed on that window: nothing could end it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>

#include "platform/qt/qt_application.h"
#include "platform/qt/qt_view.h"
#include "product/vantrell_updater_dialog.h"
#include "testing/fakes/fake_platform.h"

namespace qel::testing {
namespace {

void StartQt() {
  static int argc = 1;
  static char name[] = "product_integration_tests";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static platform::QtApplication application(argc, argv);
}

class ScriptUpdaterStep : public TqelVantrellUpdaterDialogForm {
 public:
  using TqelVantrellUpdaterDialogForm::TqelVantrellUpdaterDialogForm;
  using TqelVantrellUpdaterDialogForm::FVTXUpdated;
};

TEST(ClosedWindowTest, TheInstallerStepDoesNotWaitOnAClosedWindow) {
  StartQt();
  platform::QtView view;
  FakePlatform fakes({.view = &view});
  fakes.files.SetProgramFile("/inst/Updates/VantrellExpressUpdater.exe");
  fakes.files.AddFile("/inst/Updates/VantrellExpressScriptUpdater.exe", "in place");
  ScriptUpdaterStep dialog(fakes.platform, view, DeploymentSettings{}, {});
  dialog.CreateForm();
  dialog.InitializeIt();
  ASSERT_TRUE(dialog.ShowForms());
  view.Show(dialog.Form());
  dialog.FVTXUpdated = true;
  dialog.CloseBtnClick();
  ASSERT_FALSE(dialog.Form().Showing()) << "the window is closed";

  // A wait that starts anyway is ended from here, so that the test fails
  // instead of hanging.
  bool waited = false;
  QTimer::singleShot(3000, [&] {
    waited = true;
    dialog.CloseBtnClick();
  });
  EXPECT_TRUE(dialog.ExecuteFile("VantrellExpressScriptUpdater.exe", true, false));
  EXPECT_FALSE(waited) << "the step waited for Proceed on a closed window";
  EXPECT_FALSE(dialog.Form().Enabled("ProceedBitBtn"));
  EXPECT_FALSE(dialog.FVTXUpdated) << "nothing was installed";
  dialog.DestroyForm();
}

}  // namespace
}  // namespace qel::testing
