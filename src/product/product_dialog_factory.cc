/*
 * Supplies the factory that builds TqelVantrellUpdaterDialogForm from the platform, view, settings
 * and arguments, and returns it through its base-class pointer.
 */
#include "product/product_dialog_factory.h"

#include <memory>
#include <utility>

#include "product/vantrell_updater_dialog.h"

namespace qel {

DialogFactory ProductDialogFactory() {
  return [](platform::Platform& platform, platform::View& view, DeploymentSettings settings,
            std::vector<std::string> arguments) -> std::unique_ptr<TqelCustUpdaterDialogForm> {
    return std::make_unique<TqelVantrellUpdaterDialogForm>(platform, view, std::move(settings), std::move(arguments));
  };
}

}  // namespace qel
