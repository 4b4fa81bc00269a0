#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "platform/view.h"
#include "product/vantrell_updater_dialog.h"
#include "testing/fakes/fake_platform.h"

namespace qel::testing {

// Close pressed at a pump between two entries closes the window; when a
// later entry is the script updater, already in place, its step must not
// start a wait for Proceed on that window: nothing could end it. Checks
// this through `view`, a real one. `call_later` must arrange for the
// function it is given to run from `view`'s event handling a few seconds
// later: it ends a wait that starts anyway, so that the check fails
// instead of hanging.
inline void ExpectTheInstallerStepNotToWaitOnAClosedWindow(
    platform::View& view, const std::function<void(std::function<void()>)>& call_later) {
  class ScriptUpdaterStep : public TqelVantrellUpdaterDialogForm {
   public:
    using TqelVantrellUpdaterDialogForm::TqelVantrellUpdaterDialogForm;
    using TqelVantrellUpdaterDialogForm::FVTXUpdated;
  };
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

  bool waited = false;
  call_later([&] {
    waited = true;
    dialog.CloseBtnClick();
  });
  EXPECT_TRUE(dialog.ExecuteFile("VantrellExpressScriptUpdater.exe", true, false));
  EXPECT_FALSE(waited) << "the step waited for Proceed on a closed window";
  EXPECT_FALSE(dialog.Form().Enabled("ProceedBitBtn"));
  EXPECT_FALSE(dialog.FVTXUpdated) << "nothing was installed";
  dialog.DestroyForm();
}

}  // namespace qel::testing
