#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/cust_updater_dialog.h"
#include "platform/platform.h"
#include "platform/view.h"
#include "utils/deployment_settings.h"

namespace qel {

// Makes the program's main dialog.
using DialogFactory = std::function<std::unique_ptr<TqelCustUpdaterDialogForm>(
    platform::Platform& platform, platform::View& view, DeploymentSettings settings,
    std::vector<std::string> arguments)>;

// Makes the engine's own dialog.
DialogFactory EngineDialogFactory();

// Exit statuses of the program.
inline constexpr int kExitRunSucceeded = 0;  // also every visual run that returns
inline constexpr int kExitRunFailed = 1;     // a run without a window that ended on an error
inline constexpr int kExitCannotStart = 2;   // no run: settings or folder unusable, or another run holds it

// The program's main job: sets ProductDisplayName to "Vantrell® Express"
// and the application title to "Vantrell® Express Updater", makes the
// dialog with `make_dialog` (not shown automatically), runs its creation,
// Start, and its destruction (which finishes the run once more).
// `arguments` are the command-line arguments after the program's own path.
//
// The run holds the lock file ProgName + ".lock" in the program folder from
// start to end, and first removes what interrupted runs left there
// (RemoveLeftovers). When
// another run holds the lock, nothing is touched: the message "An update is
// already running in <folder>. This copy ends without changing anything."
// goes to `errors` (and to a message box when the run would be visual), and
// the result is kExitCannotStart.
//
// Returns kExitRunSucceeded for a visual run. A run without a window that
// ended on an error (EndedOnError) writes its error lines to `errors`, one a
// line, and returns kExitRunFailed; otherwise kExitRunSucceeded. Either
// way it then writes its notices (an undelivered alert) there.
//
// An error that leaves Start leaves this function too (the caller exits
// with kExitCannotStart); the dialog is then freed without its destruction
// handler, so a run that failed before it could read the local INI never
// writes that file.
int VantrellExpressUpdater(platform::Platform& platform, platform::View& view, const DeploymentSettings& settings,
                           std::vector<std::string> arguments, const DialogFactory& make_dialog,
                           std::ostream& errors);

}  // namespace qel
