#include "engine/download_size_line.h"

namespace qel {

std::string DownloadSizeLine(std::int32_t total_bytes) {
  if (total_bytes < 1024) return "Downloading " + std::to_string(total_bytes) + " Bytes.";
  // 64-bit sum: a total near the 32-bit limit must not wrap when rounded.
  const std::int64_t kbytes = (std::int64_t{total_bytes} + 512) / 1024;
  return "Downloading " + std::to_string(kbytes) + " KBytes.";
}

}  // namespace qel
