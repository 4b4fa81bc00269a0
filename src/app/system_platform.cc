#include "app/system_platform.h"

#include "engine/file_names.h"
#include "transport/transfer_limits.h"

namespace qel::app {

SystemPlatform::SystemPlatform()
    : program_file_(files_.ProgramFile()),
      settings_(LoadDeploymentSettings(files_, ProgramFolderOf(program_file_), ProgNameOf(program_file_))),
      // The engine's downloader takes the factory's limits for the listed
      // files; the requests with bounds of their own set them.
      http_(platform::CurlHttpOptions{settings_.HttpTimeoutMs, settings_.CACertificates,
                                      FileDownloadLimits(settings_)}) {}

platform::Platform SystemPlatform::Aggregate(platform::UserPrompts& prompts) {
  return platform::Platform{files_,  processes_,      shell_, versions_, system_,
                            proxy_,  network_paths_,  clock_, prompts,   http_};
}

}  // namespace qel::app
