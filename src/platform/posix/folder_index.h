#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/posix/unique_fd.h"

namespace qel::platform {

// Finds the entries of folders by name ignoring letter case. Each folder is
// read once; after that the index follows the changes of its entries, made
// by this process or by any other, so that a lookup costs no more in a
// folder of thousands of entries than in an empty one, and answers as a
// fresh reading of the folder would (for network file systems see
// folder_index.cc).
//
// When the system gives no change events (the user's processes hold all the
// watchers it allows), each lookup reads the folder.
//
// Not thread-safe: an object is used from one thread, as PosixFiles is. In a
// child forked from the owning process the index starts afresh.
class FolderIndex {
 public:
  FolderIndex() = default;
  FolderIndex(const FolderIndex&) = delete;
  FolderIndex& operator=(const FolderIndex&) = delete;

  // The entry of `folder` ("" for the current folder) whose name equals
  // `name` ignoring ASCII letter case; the first in byte order when several
  // do, so that the choice does not depend on the folder's order. Entries of
  // every kind count (files, folders, symbolic links). "" when none does or
  // the folder cannot be read.
  std::string FindIgnoringCase(const std::string& folder, const std::string& name);

  // How many times a folder's entries have been read.
  std::size_t Listings() const { return listings_; }

 private:
  using FolderId = std::pair<dev_t, ino_t>;

  // The entries of one folder as of its last reading plus the events since.
  struct Folder {
    int watch = -1;
    FolderId id;
    // The folder's modification time when its entries were last known to
    // be current, and whether events have come since.
    timespec modified{};
    bool changed = false;
    // The names of the entries, by their lower-case form.
    std::unordered_map<std::string, std::set<std::string>> names;
  };

  Folder* Current(const struct stat& info);
  std::optional<Folder> Read(const std::string& path);
  int Watch(int folder_fd);
  void ReadEvents();
  void Apply(int watch, std::uint32_t mask, const std::string& name);
  void Forget();

  // Change events of the watched folders (inotify), and the process that
  // owns them: a forked child shares the queue, so it must not read it.
  UniqueFd events_;
  pid_t owner_ = 0;
  std::map<int, Folder> folders_;    // by watch
  std::map<FolderId, int> watches_;  // the watch of each folder in folders_
  std::size_t listings_ = 0;
};

}  // namespace qel::platform
