#pragma once

#include <string>

#include "platform/curl/curl_http_client_factory.h"
#include "platform/platform.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_network_paths.h"
#include "platform/win32/win32_processes.h"
#include "platform/win32/win32_proxy_settings.h"
#include "platform/win32/win32_shell.h"
#include "platform/win32/win32_system_info.h"
#include "platform/win32/win32_version_resources.h"
#include "platform/user_prompts.h"
#include "utils/deployment_settings.h"

namespace qel::app {

// The real system under the logic: the Win32 files, processes, shell,
// version resources, system information and policy registry, Internet proxy
// settings, network paths and clock, and libcurl for HTTP, configured from the deployment settings beside the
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
  platform::Win32Files files_;
  platform::Win32Processes processes_;
  platform::Win32Shell shell_;
  platform::Win32VersionResources versions_;
  platform::Win32SystemInfo system_;
  platform::Win32ProxySettings proxy_;
  platform::Win32NetworkPaths network_paths_;
  platform::Win32Clock clock_;
  std::string program_file_;
  DeploymentSettings settings_;
  platform::CurlHttpClientFactory http_;
};

}  // namespace qel::app
