#pragma once

#include <string>

#include "platform/curl/curl_http_client_factory.h"
#include "platform/platform.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_network_paths.h"
#include "platform/posix/posix_processes.h"
#include "platform/posix/posix_proxy_settings.h"
#include "platform/posix/posix_shell.h"
#include "platform/posix/posix_system_info.h"
#include "platform/posix/posix_version_resources.h"
#include "platform/user_prompts.h"
#include "utils/deployment_settings.h"

namespace qel::app {

// The real system under the logic: POSIX files, processes, shell, version
// resources, system information, proxy settings, network paths and clock,
// and libcurl for HTTP, configured from the deployment settings beside the
// program: its clients start with the listed files' speed floor.
class SystemPlatform {
 public:
  SystemPlatform();
  SystemPlatform(const SystemPlatform&) = delete;
  SystemPlatform& operator=(const SystemPlatform&) = delete;

  const DeploymentSettings& Settings() const { return settings_; }
  const std::string& ProgramFile() const { return program_file_; }

  // The aggregate handed to the dialogs, with `prompts` for message boxes.
  // `prompts` must outlive the aggregate's users.
  platform::Platform Aggregate(platform::UserPrompts& prompts);

 private:
  platform::PosixFiles files_;
  platform::PosixProcesses processes_;
  platform::PosixShell shell_{files_};
  platform::PosixVersionResources versions_{files_};
  platform::PosixSystemInfo system_;
  platform::PosixProxySettings proxy_;
  platform::PosixNetworkPaths network_paths_;
  platform::PosixClock clock_;
  std::string program_file_;
  DeploymentSettings settings_;
  platform::CurlHttpClientFactory http_;
};

}  // namespace qel::app
