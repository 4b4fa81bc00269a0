#pragma once

#include <string>

#include "platform/curl/curl_http_client_factory.h"
#include "platform/files.h"
#include "utils/deployment_settings.h"

namespace qel::app {

// The deployment settings beside `program_file`.
DeploymentSettings SettingsBeside(platform::Files& files, const std::string& program_file);

// The HTTP clients' options from the deployment settings: they start with
// the listed files' speed floor (the downloader takes the factory's limits
// for them; the requests with bounds of their own set them).
platform::CurlHttpOptions HttpOptionsOf(const DeploymentSettings& settings);

}  // namespace qel::app
