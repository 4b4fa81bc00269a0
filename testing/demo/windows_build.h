#pragma once

#include "testing/demo/demo_installation.h"

// The programs of the Windows build that a Linux test or benchmark runs
// under Wine; only for a target that CMake's qel_use_windows_build() set up.
namespace qel::demo {

// Runs a Windows program in the project's Wine prefix.
inline constexpr char kWineRun[] = QEL_WINE_RUN;
// The prefix it runs them in, as scripts/windows-paths.sh named it when
// the build was configured.
inline constexpr char kWinePrefix[] = QEL_WINE_PREFIX;
inline constexpr char kWindowsProgram[] = QEL_WINDOWS_PROGRAM_PATH;

inline CompanionPrograms WindowsCompanions() {
  return {QEL_WINDOWS_INSTALLER_PATH, QEL_WINDOWS_STARTER_PATH, QEL_WINDOWS_STARTER_NEW_PATH,
          QEL_WINDOWS_SCRIPT_UPDATER_PATH};
}

}  // namespace qel::demo
