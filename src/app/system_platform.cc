#include "app/system_platform.h"

#include "engine/program_names.h"
#include "transport/transfer_limits.h"

namespace qel::app {
namespace {

DeploymentSettings LoadSettings(platform::Files& files) {
  const std::string program_file = files.ProgramFile();
  return LoadDeploymentSettings(files, ProgramFolderOf(program_file), ProgNameOf(program_file));
}

}  // namespace

SystemPlatform::SystemPlatform()
    : settings_(LoadSettings(files_)),
      // The engine's downloader takes the factory's limits for the listed
      // files; the requests with bounds of their own set them.
      http_(platform::CurlHttpOptions{settings_.HttpTimeoutMs, settings_.CACertificates,
                                      FileDownloadLimits(settings_)}) {}

platform::Platform SystemPlatform::Aggregate(platform::UserPrompts& prompts) {
  return platform::Platform{files_,  processes_,      shell_, versions_, system_,
                            proxy_,  network_paths_,  clock_, prompts,   http_};
}

}  // namespace qel::app
