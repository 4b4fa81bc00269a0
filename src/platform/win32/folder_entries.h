#pragma once

#include "platform/win32/win32_api.h"

#include <optional>
#include <string>
#include <vector>

namespace qel::platform {

// One entry of a folder as the system lists it.
struct FolderEntry {
  std::string name;  // UTF-8, in the letter case it has on disk
  DWORD attributes = 0;

  // A plain file: neither a folder nor a link of any kind (reparse point).
  bool IsRegularFile() const {
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  }
};

// The entries of `folder` (a path ending with or without "\"), without "."
// and ".."; none when the folder cannot be read.
std::vector<FolderEntry> ListFolder(const std::wstring& folder);

// The entry that `path` names, found ignoring letter case as the system
// does; nullopt when there is none. Wildcards in the name match nothing.
std::optional<FolderEntry> FindEntry(const std::wstring& path);

}  // namespace qel::platform
