#include "app/system_platform.h"

#include "engine/file_names.h"
#include "transport/transfer_limits.h"

namespace qel::app {

SystemPlatform::SystemPlatform()
    : program_file_(system_.files.ProgramFile()),
      settings_(LoadDeploymentSettings(system_.files, ProgramFolderOf(program_file_), ProgNameOf(program_file_))),
      // The engine's downloader takes the factory's limits for the listed
      // files; the requests with bounds of their own set them.
      http_(platform::CurlHttpOptions{settings_.HttpTimeoutMs, settings_.CACertificates,
                                      FileDownloadLimits(settings_)}) {}

platform::Platform SystemPlatform::Aggregate(platform::UserPrompts& prompts) {
  return platform::Platform{system_.files,  system_.processes,     system_.shell, system_.versions, system_.system,
                            system_.proxy,  system_.network_paths, system_.clock, prompts,          http_};
}

}  // namespace qel::app
