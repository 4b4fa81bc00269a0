/*
 * Implements the Files interface with Win32 calls: ResolvePath turns '/' into '\', and each path
 * reaches the wide-character functions as UTF-16. Append, Create and TryLock open the name itself
 * and refuse a link. WriteAtomically writes a TempFile beside the target, flushes and closes it,
 * and moves it over the target with PutInPlace; Replace makes the same move without write-through
 * and records the folder, so that FlushReplacements, also run by the destructor, flushes each such
 * folder once. TryLock's exclusive lock lasts as long as the returned object keeps its handle.
 */
#include "platform/win32/win32_files.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/error.h"
#include "platform/temporary_names.h"
#include "platform/win32/folder_entries.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/win32_file_streams.h"
#include "platform/win32/win32_pinned_file.h"

namespace qel::platform {
namespace {

// Others may read, write, delete or rename a file while this process holds it open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// INVALID_FILE_ATTRIBUTES for a name that does not exist or cannot be queried; every caller tests
// for it first.
DWORD AttributesOf(const std::string& resolved) { return ::GetFileAttributesW(WideFromUtf8(resolved).c_str()); }

// The handle may be invalid; callers test Valid and then read GetLastError for the reason.
UniqueHandle OpenHandle(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
  return UniqueHandle(::CreateFileW(WideFromUtf8(path).c_str(), access, share, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL | flags, nullptr));
}

UniqueHandle OpenOrThrow(const std::string& path, DWORD access, DWORD share, DWORD disposition, const char* what) {
  UniqueHandle file = OpenHandle(path, access, share, disposition);
  if (!file.Valid()) ThrowSystemError(what, path, ::GetLastError());
  return file;
}

// Opens (or creates) the file at the name itself, never what a link there
// leads to: a planted link must not lead a write out of the folder.
UniqueHandle OpenNotFollowing(const std::string& path, DWORD access, DWORD share) {
  // FILE_READ_ATTRIBUTES for RefuseLink.
  return OpenHandle(path, access | FILE_READ_ATTRIBUTES, share, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT);
}

// Raises when `file`, opened by OpenNotFollowing, is a link.
void RefuseLink(HANDLE file, const std::string& path, const char* what) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) ThrowSystemError(what, path, ::GetLastError());
  // The handle is of the reparse point itself, so its attributes tell whether the name is a link.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    throw Exception(std::string(what) + " " + path + ": it is a link, which is never followed");
  }
}

UniqueHandle OpenNotFollowingOrThrow(const std::string& path, DWORD access, const char* what) {
  // OPEN_ALWAYS creates a missing file, so Append and Create both work on an absent name; others
  // may only read it while it is open.
  UniqueHandle file = OpenNotFollowing(path, access, FILE_SHARE_READ);
  if (!file.Valid()) ThrowSystemError(what, path, ::GetLastError());
  RefuseLink(file.Get(), path, what);
  return file;
}

// The folder part of `path` with its final "\" ("" for a bare name), and
// the name.
std::pair<std::string, std::string> SplitFolder(const std::string& path) {
  // Only a backslash separates, so the path must have been through ResolvePath; e.g. "C:\a\b.ini"
  // gives "C:\a\" and "b.ini".
  const std::size_t slash = path.rfind('\\');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// A temporary file beside a target; removed on destruction unless kept.
class TempFile {
 public:
  explicit TempFile(const std::string& target) {
    // Shared by every TempFile of the process and atomic, so two threads never build the same
    // name.
    static std::atomic<unsigned> counter{0};
    const auto [folder, name] = SplitFolder(target);
    DWORD error = ERROR_FILE_EXISTS;
    // CREATE_NEW with no sharing fails on a name that exists; only that error moves on to the next
    // name, for at most 100 tries, and any other error raises at once. After 100 clashes the error
    // is still ERROR_FILE_EXISTS and is raised.
    for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
      path_ = folder + AtomicTemporaryName(name, ::GetCurrentProcessId(), counter++);
      file_ = OpenHandle(path_, GENERIC_WRITE, 0, CREATE_NEW);
      error = file_.Valid() ? 0 : ::GetLastError();
    }
    if (error != 0) ThrowSystemError("Cannot create a temporary file beside", target, error);
  }
  ~TempFile() {
    // Closed before the delete: a file held open without delete sharing cannot be deleted.
    file_.Reset();
    // Keep is called once the move has succeeded, when the temporary name no longer exists.
    if (!kept_) ::DeleteFileW(WideFromUtf8(path_).c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  HANDLE Handle() const { return file_.Get(); }
  bool Close() { return file_.Close(); }
  const std::string& Path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  UniqueHandle file_;
  std::string path_;
  bool kept_ = false;
};

// The attributes a file may be given, and that pass to its replacement.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Puts `source` in the place of `target` in one step (MoveFileExW); 0 or
// the system's error code. An existing file is replaced under the name it
// has on disk and its attributes pass to the source first; a read-only one
// is refused, as the system refuses to replace it. (ReplaceFileW would do
// the same, but under Wine it drops the attributes and leaves a temporary
// file behind when it fails.)
DWORD PutInPlace(const std::string& source, const std::string& target, DWORD move_flags) {
  std::string destination = target;
  const std::optional<FolderEntry> existing = FindEntry(WideFromUtf8(target));
  // A folder or other non-regular entry at the target skips the attribute copy and goes straight
  // to the move.
  if (existing && existing->IsRegularFile()) {
    if (existing->attributes & FILE_ATTRIBUTE_READONLY) return ERROR_ACCESS_DENIED;
    destination = SplitFolder(target).first + existing->name;
    const DWORD kept = existing->attributes & kKeptAttributes;
    // FILE_ATTRIBUTE_NORMAL is used only alone, for a target with none of the kept attributes;
    // e.g. a hidden target makes the source hidden, a plain one makes it normal.
    if (!::SetFileAttributesW(WideFromUtf8(source).c_str(), kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept)) {
      return ::GetLastError();
    }
  }
  // WriteAtomically passes MOVEFILE_WRITE_THROUGH, so the call returns only once the move is on
  // disk; Replace passes 0 and has its folder flushed later instead.
  if (::MoveFileExW(WideFromUtf8(source).c_str(), WideFromUtf8(destination).c_str(),
                    MOVEFILE_REPLACE_EXISTING | move_flags)) {
    return 0;
  }
  return ::GetLastError();
}

void FlushFolder(const std::string& folder) {
  // Best effort: the move has happened, and some file systems refuse to
  // flush a folder.
  const UniqueHandle handle(::CreateFileW(WideFromUtf8(folder.empty() ? "." : folder).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (handle.Valid()) ::FlushFileBuffers(handle.Get());
}

// Destroying this object closes the handle, and the system releases the lock with it.
class Win32FileLock final : public FileLock {
 public:
  explicit Win32FileLock(UniqueHandle file) : file_(std::move(file)) {}

 private:
  UniqueHandle file_;
};

}  // namespace

// Folders of Replace calls that are still unflushed are flushed when the object goes.
Win32Files::~Win32Files() { FlushReplacements(); }

std::string Win32Files::ResolvePath(const std::string& path) {
  std::string mapped = path;
  // Only the separators change; e.g. "a/b.txt" becomes "a\b.txt", and nothing else of the path is
  // altered.
  std::replace(mapped.begin(), mapped.end(), '/', '\\');
  return mapped;
}

bool Win32Files::FileExists(const std::string& path) {
  const DWORD attributes = AttributesOf(ResolvePath(path));
  // A folder is not a file, and any failure of the query counts as absent.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Win32Files::DirectoryExists(const std::string& path) {
  const DWORD attributes = AttributesOf(ResolvePath(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string Win32Files::ReadAll(const std::string& path) {
  const std::string resolved = ResolvePath(path);
  Win32InputFile file(OpenOrThrow(resolved, GENERIC_READ, kShareAll, OPEN_EXISTING, "Cannot open"), resolved);
  std::string content;
  constexpr std::size_t kBlock = 65536;
  while (true) {
    std::string block = file.ReadAt(content.size(), kBlock);
    content += block;
    // A block shorter than asked means the end was reached; a file of exactly 65536 bytes
    // therefore takes a second, empty read to finish.
    if (block.size() < kBlock) return content;
  }
}

void Win32Files::WriteAtomically(const std::string& path, std::string_view data) {
  const std::string target = ResolvePath(path);
  // Created in the target's folder, so the move below is a rename on one volume and not a copy.
  TempFile temp(target);
  if (const DWORD error = WriteAll(temp.Handle(), data)) ThrowSystemError("Cannot write", target, error);
  // Flushed before the move, so the content is on disk before the name points to it; a failure up
  // to the move leaves the target untouched, and the destructor removes the temporary.
  if (!::FlushFileBuffers(temp.Handle())) ThrowSystemError("Cannot write", target, ::GetLastError());
  if (!temp.Close()) ThrowSystemError("Cannot write", target, ::GetLastError());
  if (const DWORD error = PutInPlace(temp.Path(), target, MOVEFILE_WRITE_THROUGH)) {
    ThrowSystemError("Cannot replace", target, error);
  }
  // Only after a successful move; on any raise above, the destructor deletes the temporary.
  temp.Keep();
}

void Win32Files::Append(const std::string& path, std::string_view data) {
  const std::string resolved = ResolvePath(path);
  // FILE_APPEND_DATA without GENERIC_WRITE makes every write go to the current end of the file.
  UniqueHandle file = OpenNotFollowingOrThrow(resolved, FILE_APPEND_DATA, "Cannot open");
  if (const DWORD error = WriteAll(file.Get(), data)) ThrowSystemError("Cannot write", resolved, error);
  if (!file.Close()) ThrowSystemError("Cannot write", resolved, ::GetLastError());
}

std::unique_ptr<OutputFile> Win32Files::Create(const std::string& path) {
  const std::string resolved = ResolvePath(path);
  UniqueHandle file = OpenNotFollowingOrThrow(resolved, GENERIC_WRITE, "Cannot create");
  // OPEN_ALWAYS keeps old content; setting the end at position 0 empties it, so Create truncates
  // an existing file.
  if (!::SetEndOfFile(file.Get())) ThrowSystemError("Cannot create", resolved, ::GetLastError());
  return std::make_unique<Win32OutputFile>(std::move(file), resolved);
}

std::unique_ptr<InputFile> Win32Files::Open(const std::string& path) {
  const std::string resolved = ResolvePath(path);
  // Opened sharing all access, so others may change or remove the file while it is being read.
  UniqueHandle file = OpenOrThrow(resolved, GENERIC_READ, kShareAll, OPEN_EXISTING, "Cannot open");
  return std::make_unique<Win32InputFile>(std::move(file), resolved);
}

std::unique_ptr<PinnedFile> Win32Files::Pin(const std::string& path) { return PinRegularFile(ResolvePath(path)); }

// false on any failure; the reason is not reported.
bool Win32Files::Delete(const std::string& path) { return ::DeleteFileW(WideFromUtf8(ResolvePath(path)).c_str()) != 0; }

void Win32Files::Replace(const std::string& from, const std::string& to) {
  const std::string target = ResolvePath(to);
  if (const DWORD error = PutInPlace(ResolvePath(from), target, 0)) ThrowSystemError("Cannot replace", target, error);
  // A bare name gives the folder "", which FlushFolder takes as the current folder; the set keeps
  // each folder once however many replacements it had.
  unflushed_folders_.insert(SplitFolder(target).first);
}

void Win32Files::FlushReplacements() {
  for (const std::string& folder : unflushed_folders_) FlushFolder(folder);
  unflushed_folders_.clear();
}

std::optional<LocalTime> Win32Files::ModificationTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // A missing or unreadable file gives no time rather than an error.
  if (!::GetFileAttributesExW(WideFromUtf8(ResolvePath(path)).c_str(), GetFileExInfoStandard, &data)) {
    return std::nullopt;
  }
  return LocalTimeOfFileTime(data.ftLastWriteTime);
}

std::string Win32Files::ProgramFile() {
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    // A result as long as the buffer means the name was cut, so the buffer doubles and the call
    // repeats, e.g. 260, then 520, until the length fits.
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) throw SystemError(::GetLastError());
    if (length < buffer.size()) return Utf8FromWide(std::wstring_view(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

std::string Win32Files::CurrentDirectory() {
  std::wstring buffer;
  // Without a buffer the call returns the size needed including the terminating zero; with a large
  // enough one it returns the length without it, which ends the loop. If the folder grows between
  // calls, the loop tries again with the new size.
  DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
  while (needed > buffer.size()) {
    buffer.resize(needed);
    needed = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (needed == 0) break;
  }
  if (needed == 0) throw Exception("Cannot read the current folder: " + SystemErrorText(::GetLastError()));
  buffer.resize(needed);
  return Utf8FromWide(buffer);
}

bool Win32Files::SetCurrentDirectory(const std::string& path) {
  return ::SetCurrentDirectoryW(WideFromUtf8(ResolvePath(path)).c_str()) != 0;
}

void Win32Files::MakeExecutable(const std::string& path) {
  const std::string resolved = ResolvePath(path);
  const DWORD attributes = AttributesOf(resolved);
  // Only the path's existence and kind are checked: a folder is refused with ERROR_ACCESS_DENIED,
  // and a file is left as it is.
  if (attributes == INVALID_FILE_ATTRIBUTES) ThrowSystemError("Cannot make executable", resolved, ::GetLastError());
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) ThrowSystemError("Cannot make executable", resolved, ERROR_ACCESS_DENIED);
}

std::unique_ptr<FileLock> Win32Files::TryLock(const std::string& path) {
  const std::string resolved = ResolvePath(path);
  // Shared, so that only the lock decides who holds it. The handle is not
  // inheritable (no security attributes say so).
  UniqueHandle file = OpenNotFollowing(resolved, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (!file.Valid()) {
    const DWORD error = ::GetLastError();
    // Another process holds the file open without sharing: it counts as locked, not as an error.
    if (error == ERROR_SHARING_VIOLATION) return nullptr;
    ThrowSystemError("Cannot open", resolved, error);
  }
  RefuseLink(file.Get(), resolved, "Cannot open");
  OVERLAPPED whole{};
  // Both lengths MAXDWORD cover the whole 64-bit range from offset 0; LOCKFILE_FAIL_IMMEDIATELY
  // makes a held lock fail at once with ERROR_LOCK_VIOLATION instead of waiting.
  if (::LockFileEx(file.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    return std::make_unique<Win32FileLock>(std::move(file));
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION) return nullptr;
  ThrowSystemError("Cannot lock", resolved, error);
}

void Win32Files::RemoveAbandonedTemporaries(const std::string& folder, const std::vector<std::string>& targets) {
  const std::string resolved = ResolvePath(folder);
  // An empty folder stays empty, so names are relative to the current folder; a folder already
  // ending in '\' gets no second one.
  const std::string prefix = resolved.empty() || resolved.ends_with('\\') ? resolved : resolved + "\\";
  for (const FolderEntry& entry : ListFolder(WideFromUtf8(resolved))) {
    const bool abandoned = std::any_of(targets.begin(), targets.end(),
                                       [&](const std::string& target) { return IsAtomicTemporaryOf(entry.name, target); });
    // Only regular files named as a temporary of one of the targets go; a failed delete, e.g. of
    // one still open, is passed over.
    if (abandoned && entry.IsRegularFile()) ::DeleteFileW(WideFromUtf8(prefix + entry.name).c_str());
  }
}

bool Win32Files::IsSameFile(const std::string& first, const std::string& second) {
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  const auto identify = [this](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    // No access asked: a file that others hold open is still identified.
    const UniqueHandle file = OpenHandle(ResolvePath(path), 0, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    return file.Valid() && ::GetFileInformationByHandle(file.Get(), &info);
  };
  if (!identify(first, a) || !identify(second, b)) return false;
  // The volume serial and the 64-bit file index name one file, so two paths to it, e.g. a hard
  // link or another spelling, compare equal; a path that cannot be opened gives false.
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

std::vector<std::string> Win32Files::FileNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const FolderEntry& entry : ListFolder(WideFromUtf8(ResolvePath(folder)))) {
    // Folders and other entries are skipped; the names come without the folder part.
    if (entry.IsRegularFile()) names.push_back(entry.name);
  }
  return names;
}

}  // namespace qel::platform
