#pragma once

#include <string>

#include "platform/curl/curl_http_client_factory.h"
#include "platform/platform.h"
#include "platform/user_prompts.h"
#include "utils/deployment_settings.h"
#ifdef _WIN32
#include "app/windows/system_pieces.h"
#else
#include "app/linux/system_pieces.h"
#endif

namespace qel::app {

// The real system under the logic: the pieces of the system built for, and
// libcurl for HTTP, configured from the deployment settings beside the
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
  SystemPieces system_;
  std::string program_file_;
  DeploymentSettings settings_;
  platform::CurlHttpClientFactory http_;
};

}  // namespace qel::app
