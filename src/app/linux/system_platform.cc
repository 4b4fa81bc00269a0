/*
 * Builds the POSIX pieces, finds the program's own file, loads the settings beside it, then
 * configures libcurl from those settings.
 */
#include "app/linux/system_platform.h"

#include "app/program_settings.h"

namespace qel::app {

// Each initialiser reads the member before it, which holds because the header declares them in
// this order.
SystemPlatform::SystemPlatform()
    : program_file_(files_.ProgramFile()),
      settings_(SettingsBeside(files_, program_file_)),
      http_(HttpOptionsOf(settings_)) {}

platform::Platform SystemPlatform::Aggregate(platform::UserPrompts& prompts) {
  return platform::Platform{files_,  processes_,      shell_, versions_, system_,
                            proxy_,  network_paths_,  clock_, prompts,   http_};
}

}  // namespace qel::app
