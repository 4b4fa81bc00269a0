#include "platform/posix/folder_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

// How the index stays current.
//
// Each folder is watched (inotify) before it is read. For every entry
// created, deleted or renamed in a watched folder, by any process, the
// kernel queues an event before the change's system call returns, and a
// lookup applies all queued events first: it sees every change that ended
// before it, however close together the changes come. So a name found is
// never one that is gone, and a name missed never one that exists, without
// a check of each.
//
// The folder's modification time alone could not promise that. Time stamps
// are coarse (a clock tick of milliseconds, whole seconds on some file
// systems): a change by another process in the same tick as this process's
// last look at the folder leaves the time as recorded, and one made between
// that look and a change of this process's own is taken for part of it.
// Either way the name it adds would stay unseen.
//
// The time is kept as well, for changes that bring no event: another
// machine writing to a network file system. A new time with no event since
// the last lookup makes the folder be read again. (Another machine's change
// between the same two lookups as one from this machine is taken for part
// of it, as by an index of times alone; on a network file system the
// system's attribute cache already delays what any reading sees.)
//
// An overflowing event queue says so, and then every folder is read again.

namespace qel::platform {
namespace {

constexpr std::uint32_t kEntryChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A folder's entry names by their lower-case form.
using Names = std::unordered_map<std::string, std::set<std::string>>;

void Add(Names& names, const std::string& name) { names[LowerAscii(name)].insert(name); }

void Remove(Names& names, const std::string& name) {
  const auto twins = names.find(LowerAscii(name));
  if (twins == names.end()) return;
  twins->second.erase(name);
  if (twins->second.empty()) names.erase(twins);
}

std::string First(const Names& names, const std::string& name) {
  const auto twins = names.find(LowerAscii(name));
  return twins == names.end() ? std::string() : *twins->second.begin();
}

}  // namespace

std::string FolderIndex::FindIgnoringCase(const std::string& folder, const std::string& name) {
  if (owner_ != ::getpid()) Forget();
  const std::string path = folder.empty() ? "." : folder;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  ReadEvents();
  if (const Folder* known = Current(info)) return First(known->names, name);

  std::optional<Folder> read = Read(path);
  if (!read) return {};
  std::string found = First(read->names, name);
  if (read->watch >= 0) {
    watches_[read->id] = read->watch;
    folders_[read->watch] = std::move(*read);
  }
  return found;
}

// The kept entries of the folder that `info` describes, when they are
// current.
FolderIndex::Folder* FolderIndex::Current(const struct stat& info) {
  const auto watch = watches_.find({info.st_dev, info.st_ino});
  if (watch == watches_.end()) return nullptr;
  Folder& folder = folders_.at(watch->second);
  // The events account for the new time.
  if (folder.changed) {
    folder.modified = info.st_mtim;
    folder.changed = false;
  }
  return SameTime(folder.modified, info.st_mtim) ? &folder : nullptr;
}

// Reads the entries of `path`; nullopt when it cannot be read.
std::optional<FolderIndex::Folder> FolderIndex::Read(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid()) return std::nullopt;
  Folder folder;
  // Watched before it is timed and read, so that every later change has an
  // event.
  folder.watch = Watch(fd.Get());
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) return std::nullopt;
  folder.id = {info.st_dev, info.st_ino};
  folder.modified = info.st_mtim;

  const std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(fd.Get()), ::closedir);
  if (!entries) return std::nullopt;
  fd.Release();
  ++listings_;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(entries.get());
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") Add(folder.names, name);
  }
  if (errno != 0) return std::nullopt;
  return folder;
}

// Watches the open folder `folder_fd` for changes of its entries; -1 when
// the system gives no events.
int FolderIndex::Watch(int folder_fd) {
  if (!events_.Valid()) events_.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!events_.Valid()) return -1;
  // The descriptor's own name, so that the folder watched is the one read
  // even if its path has meanwhile come to name another.
  const std::string self = "/proc/self/fd/" + std::to_string(folder_fd);
  return ::inotify_add_watch(events_.Get(), self.c_str(), kEntryChanges | IN_ONLYDIR);
}

void FolderIndex::ReadEvents() {
  if (!events_.Valid()) return;
  alignas(inotify_event) char buffer[16 * 1024];
  while (true) {
    const ssize_t got = ::read(events_.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Events left unread would leave the index behind the folders.
      if (got == 0 || errno != EAGAIN) Forget();
      return;
    }
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      at += sizeof event;
      // The name is padded with zero bytes to `len`.
      Apply(event.wd, event.mask, event.len > 0 ? std::string(buffer + at) : std::string());
      at += event.len;
    }
  }
}

void FolderIndex::Apply(int watch, std::uint32_t mask, const std::string& name) {
  if (mask & IN_Q_OVERFLOW) {
    folders_.clear();
    watches_.clear();
    return;
  }
  const auto found = folders_.find(watch);
  if (found == folders_.end()) return;
  Folder& folder = found->second;
  if (mask & IN_IGNORED) {
    // The folder is gone (or its file system unmounted).
    watches_.erase(folder.id);
    folders_.erase(found);
    return;
  }
  folder.changed = true;
  if (mask & (IN_CREATE | IN_MOVED_TO)) Add(folder.names, name);
  if (mask & (IN_DELETE | IN_MOVED_FROM)) Remove(folder.names, name);
}

void FolderIndex::Forget() {
  events_.Reset();
  folders_.clear();
  watches_.clear();
  owner_ = ::getpid();
}

}  // namespace qel::platform
