#include "engine/entry_point.h"

#include <utility>

#include "engine/display_name.h"
#include "utils/text_utils.h"

namespace qel {
namespace {

// The dialog's lines end with CR LF or a lone CR; a console wants LF.
std::string ConsoleText(const std::string& line) {
  return ReplaceAll(ReplaceAll(line, "\r\n", "\n"), "\r", "\n");
}

int NonVisualExitStatus(const TqelCustUpdaterDialogForm& dialog, std::ostream& errors) {
  if (!dialog.EndedOnError()) return kExitRunSucceeded;
  for (const std::string& line : dialog.ErrorLines()) errors << ConsoleText(line) << '\n';
  errors.flush();
  return kExitRunFailed;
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
  const std::unique_ptr<TqelCustUpdaterDialogForm> dialog =
      make_dialog(platform, view, settings, std::move(arguments));
  dialog->CreateForm();
  dialog->Start();
  dialog->DestroyForm();
  return dialog->ShowForms() ? kExitRunSucceeded : NonVisualExitStatus(*dialog, errors);
}

}  // namespace qel
