/*
 * Records a folder's regular files as size, content hash and version text, keyed by "/"-separated
 * relative path, and lists the differences between two such records. Compare's entries point into
 * the maps passed to it, so both snapshots must outlive the changes it returns.
 */
#include "testing/files/file_snapshot.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "platform/posix/posix_files.h"
#include "platform/posix/posix_version_resources.h"
#include "testing/files/whole_file.h"
#include "utils/file_version.h"

namespace qel::files {
namespace fs = std::filesystem;

FileState StateOf(const std::string& file) {
  platform::PosixFiles files;
  platform::PosixVersionResources versions(files);
  const std::string bytes = ReadWholeFile(file);
  // The standard library's hash tells contents apart well enough for a test,
  // and runs optimised even in a debug build, where snapshots of sanitizer
  // builds' programs (tens of MB) are taken often.
  return {bytes.size(), std::hash<std::string>{}(bytes), FileVersionText(versions, file)};
}

FileSnapshot TakeSnapshot(const std::string& folder) {
  FileSnapshot snapshot;
  std::error_code error;
  // The first iteration error ends the loop and is raised after it, so a partly read folder never
  // yields a snapshot.
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    // Only regular files are recorded, and folders only through the files in them, so an empty new
    // folder is never reported.
    if (it->is_regular_file()) snapshot[fs::relative(it->path(), folder).generic_string()] = StateOf(it->path());
  }
  if (error) throw std::runtime_error("Cannot read " + folder + ": " + error.message());
  return snapshot;
}

std::vector<FileChange> Compare(const FileSnapshot& before, const FileSnapshot& after) {
  std::vector<FileChange> changes;
  for (const auto& [path, state] : after) {
    const auto old = before.find(path);
    if (old == before.end()) {
      changes.push_back({path, nullptr, &state});
    } else if (!(old->second == state)) {
      changes.push_back({path, &old->second, &state});
    }
  }
  // This second pass catches removals, which the pass over `after` cannot see; the sort then
  // merges both passes into path order.
  for (const auto& [path, state] : before) {
    if (!after.contains(path)) changes.push_back({path, &state, nullptr});
  }
  std::sort(changes.begin(), changes.end(), [](const FileChange& a, const FileChange& b) { return a.path < b.path; });
  return changes;
}

}  // namespace qel::files
