// The updater-starter check of TqelVantrellUpdaterDialogForm.
#include "platform/files.h"
#include "product/vantrell_updater_dialog.h"
#include "utils/file_version.h"
#include "utils/process_runner.h"

namespace qel {

bool TqelVantrellUpdaterDialogForm::CheckUpdaterStarter() {
  if (FCheckedUpdateStarter) return FUpdateStarterOK;
  platform::Platform& platform = GetPlatform();
  const std::string starter = ProgramFile("qelUpdaterStarter.exe");
  bool ok = platform.files.FileExists(starter) && FileVersionAtLeast(platform.versions, starter, "2.2.2.5");
  // Only a system that prompts for elevation needs the newer starter.
  if (!ok) ok = !IsUACEnabled(platform.system);
  FUpdateStarterOK = ok;
  FCheckedUpdateStarter = true;
  return ok;
}

std::string TqelVantrellUpdaterDialogForm::GetServerIniName() {
  return CheckUpdaterStarter() ? FProgName : "qelUpdateStarterNew";
}

}  // namespace qel
