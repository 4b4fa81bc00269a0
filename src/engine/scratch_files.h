#pragma once

#include <string>
#include <string_view>

namespace qel {

namespace platform {
class Files;
}

// The scratch files a run keeps in the program folder: every download
// arrives in "Temp", and the server INI in "temp<n>.ini" with a random n
// below 100000. A run deletes them after use; a run that was killed leaves
// them behind, and the next run removes them. Names match ignoring case.
inline constexpr char kDownloadScratchName[] = "Temp";
std::string ServerIniScratchName(int number);
bool IsScratchFileName(std::string_view name);

// Deletes the scratch files in `folder` (ending with "/"). Only for the
// holder of the folder's lock: another run's scratch files would go too.
void RemoveAbandonedScratchFiles(platform::Files& files, const std::string& folder);

}  // namespace qel
