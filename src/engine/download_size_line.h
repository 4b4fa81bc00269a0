#pragma once

#include <cstdint>
#include <string>

namespace qel {

// The status line that announces a download's total size: "Downloading %d
// Bytes." below 1024 bytes, otherwise "Downloading %d KBytes." with the size
// rounded to the nearest whole KB.
std::string DownloadSizeLine(std::int32_t total_bytes);

}  // namespace qel
