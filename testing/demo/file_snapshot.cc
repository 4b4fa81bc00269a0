/*
 * Records every regular file under a folder by its size, a digest of its bytes and its version
 * text, and compares two such records. TakeSnapshot walks the folder recursively and keys each
 * file by its path relative to the folder, with forward slashes. StateOf reads the whole file for
 * the size and digest. Compare lists the files that were added, changed and removed, sorted by
 * path. Its FileChange pointers point into the two snapshots, so both snapshots must outlive the
 * result.
 */
#include "testing/demo/file_snapshot.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/posix/posix_files.h"
#include "platform/posix/posix_version_resources.h"
#include "utils/file_version.h"

namespace qel::demo {
namespace fs = std::filesystem;

namespace {

// FNV-1a: enough to tell contents apart in a test, with no library.
std::uint64_t Digest(const std::string& bytes) {
  // Empty input returns this starting value unchanged.
  std::uint64_t hash = 1469598103934665603ULL;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

}  // namespace

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The whole file is read into memory, so the size recorded is the count of bytes read.
FileState StateOf(const std::string& file) {
  platform::PosixFiles files;
  platform::PosixVersionResources versions(files);
  const std::string bytes = ReadWholeFile(file);
  return {bytes.size(), Digest(bytes), FileVersionText(versions, file)};
}

FileSnapshot TakeSnapshot(const std::string& folder) {
  FileSnapshot snapshot;
  std::error_code error;
  // The walk stops at the first error, and the error is thrown after the loop. A missing folder
  // therefore throws instead of giving an empty snapshot.
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_regular_file()) snapshot[fs::relative(it->path(), folder).generic_string()] = StateOf(it->path());
  }
  if (error) throw std::runtime_error("Cannot read " + folder + ": " + error.message());
  return snapshot;
}

// FileState's == decides whether a file changed. Files that were removed are found in a second
// pass, and the final sort merges both passes into path order.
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
  for (const auto& [path, state] : before) {
    if (!after.contains(path)) changes.push_back({path, &state, nullptr});
  }
  std::sort(changes.begin(), changes.end(), [](const FileChange& a, const FileChange& b) { return a.path < b.path; });
  return changes;
}

}  // namespace qel::demo
