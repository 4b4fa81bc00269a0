#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qel::files {

// What a file held when the snapshot was taken.
struct FileState {
  std::uintmax_t size = 0;
  std::uint64_t digest = 0;  // of the whole content
  std::string version;       // "a.b.c.d" from its version resource; "0.0.0.0" without one
  bool operator==(const FileState&) const = default;
};

// Every regular file under a folder, by path relative to it ("/"-separated).
using FileSnapshot = std::map<std::string, FileState>;

// Raises std::runtime_error when the folder cannot be read.
FileSnapshot TakeSnapshot(const std::string& folder);
FileState StateOf(const std::string& file);

// One difference between two snapshots.
struct FileChange {
  std::string path;
  const FileState* before = nullptr;  // null: the file is new
  const FileState* after = nullptr;   // null: the file is gone
};
// The files added, changed or removed, in path order. The pointers point
// into the two snapshots.
std::vector<FileChange> Compare(const FileSnapshot& before, const FileSnapshot& after);

}  // namespace qel::files
