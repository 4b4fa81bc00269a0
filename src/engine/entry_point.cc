#include "engine/entry_point.h"

#include <utility>

#include "engine/display_name.h"

namespace qel {

DialogFactory EngineDialogFactory() {
  return [](platform::Platform& platform, platform::View& view, DeploymentSettings settings,
            std::vector<std::string> arguments) {
    return std::make_unique<TqelCustUpdaterDialogForm>(platform, view, std::move(settings), std::move(arguments));
  };
}

int VantrellExpressUpdater(platform::Platform& platform, platform::View& view, const DeploymentSettings& settings,
                           std::vector<std::string> arguments, const DialogFactory& make_dialog) {
  ProductDisplayName = "Vantrell® Express";
  view.SetShowMainForm(false);
  view.SetTitle("Vantrell® Express Updater");
  const std::unique_ptr<TqelCustUpdaterDialogForm> dialog =
      make_dialog(platform, view, settings, std::move(arguments));
  dialog->CreateForm();
  dialog->Start();
  dialog->DestroyForm();
  return 0;
}

}  // namespace qel
