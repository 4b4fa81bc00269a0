#include "engine/status_messages.h"

#include "platform/error.h"
#include "utils/text_utils.h"

namespace qel {
namespace {

std::string ConfigurationFileMessage(int status_step) {
  return status_step == 1 ? "Getting upgrade information." : "Comparing versions";
}

}  // namespace

std::string BaseStatusMessage(int status_step, const std::string& file_name) {
  if ((status_step == 1 || status_step == 2) && EqualsIgnoreCase(file_name, kConfigurationFileAlias)) {
    return ConfigurationFileMessage(status_step);
  }
  switch (status_step) {
    case 1: return "Downloading " + file_name + ".";
    case 2: return "Successfully downloaded " + file_name;
    case 4: return "No newer version of " + file_name + " is available.";
    case 5: return "Running " + file_name;
    case 6: return "Finished running " + file_name;
    case 7: return "VTX UPDATED";
    case 8: return file_name + " did not complete execution.";
    case 9: return "VTX NOT UPDATED";
    case 10: return "Update could not successfully complete.";
    default:
      throw Exception("Programming error: Could not find status type in get status message.");
  }
}

std::string DownloadSizeLine(std::int32_t total_bytes) {
  if (total_bytes < 1024) return "Downloading " + std::to_string(total_bytes) + " Bytes.";
  // 64-bit sum: a total near the 32-bit limit must not wrap when rounded.
  const std::int64_t kbytes = (std::int64_t{total_bytes} + 512) / 1024;
  return "Downloading " + std::to_string(kbytes) + " KBytes.";
}

}  // namespace qel
