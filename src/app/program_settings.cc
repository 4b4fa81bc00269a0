/*
 * Derives the deployment settings from the program's own path and turns them into libcurl options.
 */
#include "app/program_settings.h"

#include "engine/file_names.h"
#include "transport/transfer_limits.h"

namespace qel::app {

DeploymentSettings SettingsBeside(platform::Files& files, const std::string& program_file) {
  return LoadDeploymentSettings(files, ProgramFolderOf(program_file), ProgNameOf(program_file));
}

platform::CurlHttpOptions HttpOptionsOf(const DeploymentSettings& settings) {
  // Fields are positional: timeout, CA certificates, then the download limits that give the
  // clients their starting speed floor.
  return platform::CurlHttpOptions{settings.HttpTimeoutMs, settings.CACertificates, FileDownloadLimits(settings)};
}

}  // namespace qel::app
