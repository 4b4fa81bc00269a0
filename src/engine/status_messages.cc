/*
 * Turns status steps and download sizes into the engine's status texts. BaseStatusMessage picks a
 * text for each step, and the configuration file's alias gets its own wording for steps 1 and 2.
 * DownloadSizeLine rounds a byte total to kilobytes.
 */
#include "engine/status_messages.h"

#include "platform/error.h"
#include "utils/text_utils.h"

namespace qel {
namespace {

std::string ConfigurationFileMessage(int status_step) {
  return status_step == kStepDownloading ? "Getting upgrade information." : "Comparing versions";
}

}  // namespace

std::string BaseStatusMessage(int status_step, const std::string& file_name) {
  if ((status_step == kStepDownloading || status_step == kStepDownloaded) && EqualsIgnoreCase(file_name, kConfigurationFileAlias)) {
    return ConfigurationFileMessage(status_step);
  }
  switch (status_step) {
    case kStepDownloading: return "Downloading " + file_name + ".";
    case kStepDownloaded: return "Successfully downloaded " + file_name;
    case kStepNoNewerVersion: return "No newer version of " + file_name + " is available.";
    case kStepRunning: return "Running " + file_name;
    case kStepRan: return "Finished running " + file_name;
    case kStepUpdated: return "VTX UPDATED";
    case kStepRunFailed: return file_name + " did not complete execution.";
    case kStepNotUpdated: return "VTX NOT UPDATED";
    case kStepUpdateFailed: return "Update could not successfully complete.";
    // Step 3 has no case, so it throws here like any unknown number.
    default:
      throw Exception("Programming error: Could not find status type in get status message.");
  }
}

std::string DownloadSizeLine(std::int32_t total_bytes) {
  if (total_bytes < 1024) return "Downloading " + std::to_string(total_bytes) + " Bytes.";
  // 64-bit sum: a total near the 32-bit limit must not wrap when rounded.
  const std::int64_t kbytes = (std::int64_t{total_bytes} + 512) / 1024;
  // For example, 1535 bytes gives (1535 + 512) / 1024 = 1 KBytes, and 1536 bytes gives 2.
  return "Downloading " + std::to_string(kbytes) + " KBytes.";
}

}  // namespace qel
