#include "engine/entry_point.h"

#include <utility>

#include "engine/display_name.h"
#include "engine/file_names.h"
#include "platform/error.h"
#include "utils/name_value_list.h"
#include "utils/text_utils.h"

namespace qel {
namespace {

// The dialog's lines end with CR LF or a lone CR; a console wants LF.
std::string ConsoleText(const std::string& line) {
  return ReplaceAll(ReplaceAll(line, "\r\n", "\n"), "\r", "\n");
}

int NonVisualExitStatus(const TqelCustUpdaterDialogForm& dialog, std::ostream& errors) {
  const bool failed = dialog.EndedOnError();
  if (failed) {
    for (const std::string& line : dialog.ErrorLines()) errors << ConsoleText(line) << '\n';
  }
  for (const std::string& line : dialog.Notices()) errors << ConsoleText(line) << '\n';
  errors.flush();
  return failed ? kExitRunFailed : kExitRunSucceeded;
}

// Whether the run would show its dialog: a display, and no CONSOLE line in
// the local INI (read only; an unreadable one shows the dialog, as the run
// would).
bool RunWouldBeVisual(platform::Platform& platform, platform::View& view, const std::string& local_ini) {
  if (!view.HasDisplay()) return false;
  NameValueList local;
  try {
    if (platform.files.FileExists(local_ini)) local.LoadFromFile(platform.files, local_ini);
  } catch (const Exception&) {
    return true;
  }
  return local.IndexOfName("CONSOLE") < 0;
}

int RefuseSecondRun(platform::Platform& platform, platform::View& view, const std::string& folder,
                    const std::string& prog_name, std::ostream& errors) {
  const std::string message =
      "An update is already running in " + folder + ". This copy ends without changing anything.";
  errors << message << '\n';
  errors.flush();
  if (RunWouldBeVisual(platform, view, folder + prog_name + "_Local.ini")) view.ShowMessage(message);
  return kExitCannotStart;
}

}  // namespace

DialogFactory EngineDialogFactory() {
  return [](platform::Platform& platform, platform::View& view, DeploymentSettings settings,
            std::vector<std::string> arguments) {
    return std::make_unique<TqelCustUpdaterDialogForm>(platform, view, std::move(settings), std::move(arguments));
  };
}

int VantrellExpressUpdater(platform::Platform& platform, platform::View& view, const DeploymentSettings& settings,
                           std::vector<std::string> arguments, const DialogFactory& make_dialog,
                           std::ostream& errors) {
  ProductDisplayName = "Vantrell® Express";
  view.SetShowMainForm(false);
  view.SetTitle("Vantrell® Express Updater");
  // One run per installation: two would share the scratch files and
  // overwrite each other's downloads.
  const std::string program_file = platform.files.ProgramFile();
  const std::string folder = ProgramFolderOf(program_file);
  const std::string prog_name = ProgNameOf(program_file);
  const std::unique_ptr<platform::FileLock> lock = platform.files.TryLock(folder + prog_name + ".lock");
  if (!lock) return RefuseSecondRun(platform, view, folder, prog_name, errors);
  const std::unique_ptr<TqelCustUpdaterDialogForm> dialog =
      make_dialog(platform, view, settings, std::move(arguments));
  dialog->RemoveLeftovers();
  dialog->CreateForm();
  dialog->Start();
  dialog->DestroyForm();
  return dialog->ShowForms() ? kExitRunSucceeded : NonVisualExitStatus(*dialog, errors);
}

}  // namespace qel
