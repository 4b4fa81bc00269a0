#include <clocale>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/linux/view_module_paths.h"
#include "app/system_platform.h"
#include "app/usage.h"
#include "engine/entry_point.h"
#include "platform/curl/tls_library.h"
#include "platform/headless/headless_view.h"
#include "platform/posix/view_module_loader.h"
#include "platform/view.h"
#include "product/product_dialog_factory.h"

namespace {

int RunWith(qel::app::SystemPlatform& system, qel::platform::View& view, std::vector<std::string> arguments) {
  qel::platform::Platform platform = system.Aggregate(view);
  return qel::VantrellExpressUpdater(platform, view, system.Settings(), std::move(arguments),
                                     qel::ProductDialogFactory(), std::cerr);
}

}  // namespace

// The program: the real platform under the updater's dialog, with windows
// (from the view module, opened only then) when a display is available and
// the console otherwise.
int main(int argc, char** argv) {
  try {
    // Before anything else: no OpenSSL configuration file is ever read.
    qel::platform::curl::InitialiseTlsWithoutConfiguration();
    // Dates and times in the user's format with or without a window (Qt sets
    // the same when it starts).
    std::setlocale(LC_ALL, "");
    // Taken before Qt removes the arguments it understands.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (qel::app::AsksForUsage(arguments)) {
      std::cout << qel::app::UsageText();
      return qel::kExitRunSucceeded;
    }
    qel::app::SystemPlatform system;
    if (qel::platform::DisplayAvailable()) {
      qel::platform::LoadedView windows(qel::app::ViewModuleCandidates(system.ProgramFile()), system.ProgramFile(),
                                       argc, argv);
      return RunWith(system, windows.view(), std::move(arguments));
    }
    qel::platform::HeadlessView view(qel::platform::HeadlessView::Mode::kConsole);
    return RunWith(system, view, std::move(arguments));
  } catch (const std::exception& error) {
    std::cerr << "VantrellExpressUpdater: " << error.what() << std::endl;
    return qel::kExitCannotStart;
  }
}
