/*
 * Keeps files and folders in memory: a map from absolute key to Entry (content, time stamp,
 * executable mark) beside a set of folder keys. Public operations turn paths into keys with Key,
 * which resolves case through Exists and FindIgnoringCase and then normalises with Absolute, while
 * setup helpers use Absolute alone. WriteAtomically, Append and Create pass CheckWritable and then
 * Store, which stamps write_time_. Fault sets hold lowered keys, and locks live in a set that each
 * lock object shares.
 */
#include "testing/fakes/fake_files.h"

#include <algorithm>

#include "platform/error.h"
#include "platform/path_resolution.h"
#include "platform/temporary_names.h"

namespace qel::testing {
namespace {

using platform::LocalTime;

// Lowers only A to Z. Other bytes, UTF-8 ones included, pass unchanged, so case matching covers
// ASCII letters only.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), LowerAscii);
  return text;
}

// "/a/b" gives "/a", and "/a" gives "/" because its slash is at 0. A text without a slash comes
// back whole.
std::string Parent(const std::string& absolute) {
  const std::size_t slash = absolute.rfind('/');
  return slash == 0 ? "/" : absolute.substr(0, slash);
}

bool Contains(const std::set<std::string>& lowered, const std::string& key) { return lowered.count(Lower(key)) > 0; }

[[noreturn]] void Fail(const char* what, const std::string& path, const char* cause) {
  throw Exception(std::string(what) + " " + path + ": " + cause);
}

class Input final : public platform::InputFile {
 public:
  explicit Input(std::string content) : content_(std::move(content)) {}
  std::uint64_t Size() override { return content_.size(); }
  std::string ReadAt(std::uint64_t offset, std::size_t length) override {
    // "hello" read at 3 for 10 gives "lo", because substr stops at the end. An offset at or past
    // the end gives empty text.
    if (offset >= content_.size()) return {};
    return content_.substr(static_cast<std::size_t>(offset), length);
  }

 private:
  std::string content_;
};

class Pinned final : public platform::PinnedFile {
 public:
  Pinned(std::string content, std::string path) : content_(std::move(content)), path_(std::move(path)) {}
  std::uint64_t Size() override { return content_.Size(); }
  std::string ReadAt(std::uint64_t offset, std::size_t length) override { return content_.ReadAt(offset, length); }
  const std::string& Path() const override { return path_; }

 private:
  Input content_;
  std::string path_;
};

}  // namespace

// Writes land in the file as they are made; the file is looked up anew on
// each write, so a file deleted meanwhile comes back, as an open handle
// would keep it.
class FakeFiles::Output final : public platform::OutputFile {
 public:
  Output(FakeFiles& owner, std::string key) : owner_(owner), key_(std::move(key)) {}
  void Write(std::string_view bytes) override {
    if (closed_) Fail("Cannot write", key_, "the file is closed");
    Entry& entry = owner_.files_[key_];
    // Each Write restamps the file, so its time stamp is that of the last write.
    entry.content.append(bytes);
    entry.modified = owner_.write_time_;
  }
  void Close() override { closed_ = true; }

 private:
  FakeFiles& owner_;
  std::string key_;
  bool closed_ = false;
};

FakeFiles::FakeFiles()
    : write_time_(std::chrono::local_days{std::chrono::year{2020} / 1 / 1} + std::chrono::hours{12}) {
  // The root is the only folder at first, so writes deeper than "/" fail until AddDirectory or
  // AddFile makes folders.
  directories_.insert("/");
}

std::string FakeFiles::Absolute(const std::string& path) const {
  // With the current folder "/work", "..\x\.\y" becomes "/work/../x/./y" and then "/x/y". A ".."
  // at the root is dropped, so "/../a" gives "/a".
  std::string mapped = path;
  std::replace(mapped.begin(), mapped.end(), '\\', '/');
  if (!mapped.starts_with('/')) mapped = current_directory_ + "/" + mapped;
  std::vector<std::string> kept;
  for (std::string& part : platform::SplitPathComponents(mapped)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
    } else {
      kept.push_back(std::move(part));
    }
  }
  std::string absolute;
  for (const std::string& part : kept) absolute += "/" + part;
  return absolute.empty() ? "/" : absolute;
}

// Case is resolved on the path as given, and only then is the path normalised.
std::string FakeFiles::Key(const std::string& path) { return Absolute(ResolvePath(path)); }

bool FakeFiles::Exists(const std::string& absolute) const {
  return files_.count(absolute) > 0 || directories_.count(absolute) > 0;
}

std::string FakeFiles::FindIgnoringCase(const std::string& folder, const std::string& name) const {
  std::string best;
  auto consider = [&](const std::string& absolute) {
    // The root is skipped because Parent("/") is "/", which would make it its own child.
    if (absolute == "/" || Parent(absolute) != folder) return;
    const std::string entry = absolute.substr(absolute.rfind('/') + 1);
    // Among case variants such as "B" and "b", the smallest in byte order ("B") wins, whatever
    // order they are scanned in.
    if (Lower(entry) == Lower(name) && (best.empty() || entry < best)) best = entry;
  };
  for (const auto& [absolute, entry] : files_) consider(absolute);
  for (const std::string& absolute : directories_) consider(absolute);
  return best;
}

std::string FakeFiles::ResolvePath(const std::string& path) {
  return platform::ResolvePathIgnoringCase(
      path, [this](const std::string& candidate) { return Exists(Absolute(candidate)); },
      [this](const std::string& folder, const std::string& name) { return FindIgnoringCase(Absolute(folder), name); });
}

void FakeFiles::AddDirectory(const std::string& path) {
  // "/a/b/c" adds "/a/b/c", "/a/b" and "/a", and the root is there already. There is no case
  // resolution here, so "/A" beside "/a" makes a second folder.
  for (std::string folder = Absolute(path); folder != "/"; folder = Parent(folder)) directories_.insert(folder);
}

void FakeFiles::AddFile(const std::string& path, std::string content) {
  const std::string key = Absolute(path);
  AddDirectory(Parent(key));
  // An existing entry is replaced whole, which clears its executable mark.
  files_[key] = Entry{std::move(content), write_time_, false};
}

void FakeFiles::SetModificationTime(const std::string& path, LocalTime time) {
  const auto found = files_.find(Key(path));
  if (found == files_.end()) Fail("Cannot set the time of", path, "No such file or directory");
  found->second.modified = time;
}

std::optional<std::string> FakeFiles::Content(const std::string& path) {
  const auto found = files_.find(Key(path));
  if (found == files_.end()) return std::nullopt;
  return found->second.content;
}

bool FakeFiles::IsExecutable(const std::string& path) {
  const auto found = files_.find(Key(path));
  return found != files_.end() && found->second.executable;
}

std::vector<std::string> FakeFiles::FileNames() const {
  std::vector<std::string> names;
  for (const auto& [absolute, entry] : files_) names.push_back(absolute);
  return names;
}

// The key is stored lowered, so the fault hits the path in any case, even a case that Key leaves
// unresolved because the file does not exist yet.
void FakeFiles::FailReadsOf(const std::string& path) { failing_reads_.insert(Lower(Key(path))); }

void FakeFiles::FailWritesTo(const std::string& path) { failing_writes_.insert(Lower(Key(path))); }

void FakeFiles::CheckWritable(const std::string& key, const char* what) const {
  // The injected fault is checked first, so a faulted path reports "Permission denied" even when
  // its folder is missing.
  if (Contains(failing_writes_, key)) Fail(what, key, "Permission denied");
  if (directories_.count(key) > 0) Fail(what, key, "Is a directory");
  if (directories_.count(Parent(key)) == 0) Fail(what, key, "No such file or directory");
}

// Like a real rewrite, the file keeps its permissions.
void FakeFiles::Store(const std::string& key, std::string content) {
  // operator[] makes a new entry with no executable mark, while an existing entry keeps its mark.
  Entry& entry = files_[key];
  entry.content = std::move(content);
  entry.modified = write_time_;
}

bool FakeFiles::FileExists(const std::string& path) { return files_.count(Key(path)) > 0; }

bool FakeFiles::DirectoryExists(const std::string& path) { return directories_.count(Key(path)) > 0; }

std::string FakeFiles::ReadAll(const std::string& path) {
  const std::string key = Key(path);
  if (Contains(failing_reads_, key)) Fail("Cannot read", key, "Input/output error");
  const auto found = files_.find(key);
  if (found == files_.end()) Fail("Cannot open", key, "No such file or directory");
  return found->second.content;
}

void FakeFiles::WriteAtomically(const std::string& path, std::string_view data) {
  const std::string key = Key(path);
  CheckWritable(key, "Cannot write");
  // The pending failure is used up only after CheckWritable has passed. When CheckWritable raises,
  // the failure stays for the next call.
  if (fail_next_atomic_write_) {
    fail_next_atomic_write_ = false;
    Fail("Cannot write", key, "No space left on device");
  }
  Store(key, std::string(data));
  ++atomic_writes_[key];
}

void FakeFiles::Append(const std::string& path, std::string_view data) {
  const std::string key = Key(path);
  CheckWritable(key, "Cannot open");
  const auto found = files_.find(key);
  // A missing file starts from empty text.
  Store(key, (found != files_.end() ? found->second.content : std::string()) + std::string(data));
}

std::unique_ptr<platform::OutputFile> FakeFiles::Create(const std::string& path) {
  const std::string key = Key(path);
  CheckWritable(key, "Cannot create");
  // The file is emptied at once, before any Write reaches it.
  Store(key, "");
  return std::make_unique<Output>(*this, key);
}

std::unique_ptr<platform::InputFile> FakeFiles::Open(const std::string& path) {
  return std::make_unique<Input>(ReadAll(path));
}

std::unique_ptr<platform::PinnedFile> FakeFiles::Pin(const std::string& path) {
  const std::string key = Key(path);
  // Checked before ReadAll, so a folder reports "Is a directory" rather than ReadAll's
  // missing-file error.
  if (directories_.count(key) > 0) Fail("Cannot open", key, "Is a directory");
  return std::make_unique<Pinned>(ReadAll(path), key);
}

bool FakeFiles::Delete(const std::string& path) {
  const std::string key = Key(path);
  // Returns false for a faulted path or a missing file, and folders are never removed.
  if (Contains(failing_writes_, key)) return false;
  aliases_.erase(key);
  return files_.erase(key) > 0;
}

void FakeFiles::Replace(const std::string& from, const std::string& to) {
  const std::string source = Key(from);
  const std::string target = Key(to);
  const auto found = files_.find(source);
  // Every check runs before any change, so a failing Replace leaves both names as they were.
  if (found == files_.end()) Fail("Cannot replace", target, "No such file or directory");
  if (directories_.count(target) > 0) Fail("Cannot replace", target, "Is a directory");
  if (directories_.count(Parent(target)) == 0) Fail("Cannot replace", target, "No such file or directory");
  if (Contains(failing_writes_, source) || Contains(failing_writes_, target)) {
    Fail("Cannot replace", target, "Permission denied");
  }
  if (source == target) return;
  Entry entry = std::move(found->second);
  files_.erase(found);
  aliases_.erase(source);
  aliases_.erase(target);
  const auto old = files_.find(target);
  // An existing target's executable mark replaces the source's, so a file replacing an executable
  // "/d/a" stays executable. With no existing target, the source's mark stays.
  if (old != files_.end()) entry.executable = old->second.executable;
  files_[target] = std::move(entry);
  unflushed_folders_.insert(Parent(target));
}

void FakeFiles::FlushReplacements() {
  // Each distinct folder counts as one flush: two replacements in "/d" and one in "/e" add 2.
  folder_flushes_ += static_cast<int>(unflushed_folders_.size());
  unflushed_folders_.clear();
}

std::optional<LocalTime> FakeFiles::ModificationTime(const std::string& path) {
  const auto found = files_.find(Key(path));
  if (found == files_.end()) return std::nullopt;
  return found->second.modified;
}

bool FakeFiles::SetCurrentDirectory(const std::string& path) {
  const std::string key = Key(path);
  if (directories_.count(key) == 0) return false;
  current_directory_ = key;
  return true;
}

void FakeFiles::MakeExecutable(const std::string& path) {
  const std::string key = Key(path);
  const auto found = files_.find(key);
  // The missing-file check runs first, so a faulted missing path reports "No such file or
  // directory".
  if (found == files_.end()) Fail("Cannot make executable", key, "No such file or directory");
  if (Contains(failing_writes_, key)) Fail("Cannot make executable", key, "Operation not permitted");
  found->second.executable = true;
}

namespace {

class FakeFileLock final : public platform::FileLock {
 public:
  FakeFileLock(std::shared_ptr<std::set<std::string>> held, std::string key)
      : held_(std::move(held)), key_(std::move(key)) {
    // The shared set outlives FakeFiles, so a lock destroyed later still has a set to erase from.
    held_->insert(key_);
  }
  ~FakeFileLock() override { held_->erase(key_); }

 private:
  std::shared_ptr<std::set<std::string>> held_;
  std::string key_;
};

}  // namespace

std::unique_ptr<platform::FileLock> FakeFiles::TryLock(const std::string& path) {
  const std::string key = Key(path);
  // The held check comes first, so a held lock gives nullptr even when its folder has gone.
  if (held_locks_->count(key) > 0) return nullptr;
  if (directories_.count(Parent(key)) == 0) Fail("Cannot open", key, "No such file or directory");
  // Exists counts folders too, so a folder path is locked without a file being made. Otherwise a
  // missing file is created empty.
  if (!Exists(key)) Store(key, "");
  return std::make_unique<FakeFileLock>(held_locks_, key);
}

std::unique_ptr<platform::FileLock> FakeFiles::HoldLock(const std::string& path) {
  return std::make_unique<FakeFileLock>(held_locks_, Key(path));
}

void FakeFiles::RemoveAbandonedTemporaries(const std::string& folder, const std::vector<std::string>& targets) {
  cleaned_folders_.push_back(folder);
  cleaned_targets_ = targets;
  const std::string key = Key(folder);
  std::erase_if(files_, [&](const auto& file) {
    const std::string& absolute = file.first;
    const std::string name = absolute.substr(absolute.rfind('/') + 1);
    // Only files directly in the folder whose names platform::IsAtomicTemporaryOf ties to some
    // target are removed; folders stay.
    return Parent(absolute) == key && std::any_of(targets.begin(), targets.end(), [&](const std::string& target) {
             return platform::IsAtomicTemporaryOf(name, target);
           });
  });
}

void FakeFiles::AddAlias(const std::string& alias, const std::string& path) {
  const std::string target = Key(path);
  // files_.at throws std::out_of_range when `path` is not a file. The content is copied once, so
  // later writes to one name do not reach the other.
  AddFile(alias, files_.at(target).content);
  aliases_[Absolute(alias)] = target;
}

bool FakeFiles::IsSameFile(const std::string& first, const std::string& second) {
  const auto identity = [this](const std::string& path) {
    const std::string key = Key(path);
    const auto alias = aliases_.find(key);
    // An alias maps to its target, so a file and its alias, or two aliases of one file, compare
    // equal.
    return alias == aliases_.end() ? key : alias->second;
  };
  return FileExists(first) && FileExists(second) && identity(first) == identity(second);
}

std::vector<std::string> FakeFiles::FileNamesIn(const std::string& folder) {
  const std::string key = Key(folder);
  std::vector<std::string> names;
  for (const auto& [absolute, entry] : files_) {
    // Lists only files directly in the folder, as bare names in the map's sorted order.
    if (Parent(absolute) == key) names.push_back(absolute.substr(absolute.rfind('/') + 1));
  }
  return names;
}

}  // namespace qel::testing
