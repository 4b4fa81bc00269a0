/*
 * Lists a folder's entries and looks up single entries with the FindFirstFileExW search,
 * converting names to UTF-8. FindHandle closes each search when it goes out of scope.
 */
#include "platform/win32/folder_entries.h"

#include <utility>

#include "platform/win32/wide_text.h"

namespace qel::platform {
namespace {

// Owns a search handle of FindFirstFileW.
class FindHandle {
 public:
  FindHandle(const std::wstring& pattern, WIN32_FIND_DATAW& data)
      : handle_(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0)) {}
  ~FindHandle() {
    if (Valid()) ::FindClose(handle_);
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;

  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool Next(WIN32_FIND_DATAW& data) { return ::FindNextFileW(handle_, &data) != 0; }

 private:
  HANDLE handle_;
};

FolderEntry EntryOf(const WIN32_FIND_DATAW& data) { return {Utf8FromWide(data.cFileName), data.dwFileAttributes}; }

}  // namespace

std::vector<FolderEntry> ListFolder(const std::wstring& folder) {
  std::wstring pattern = folder;
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  std::vector<FolderEntry> entries;
  WIN32_FIND_DATAW data{};
  FindHandle search(pattern, data);
  // A missing or unreadable folder gives an empty list.
  if (!search.Valid()) return entries;
  do {
    const std::wstring_view name = data.cFileName;
    // The search can report . and .., which are left out.
    if (name != L"." && name != L"..") entries.push_back(EntryOf(data));
  } while (search.Next(data));
  return entries;
}

std::optional<FolderEntry> FindEntry(const std::wstring& path) {
  // A wildcard would make the search match other names.
  if (path.find_first_of(L"*?") != std::wstring::npos) return std::nullopt;
  WIN32_FIND_DATAW data{};
  FindHandle search(path, data);
  if (!search.Valid()) return std::nullopt;
  // Only the first match is taken; without wildcards, the name matches one entry.
  return EntryOf(data);
}

}  // namespace qel::platform
