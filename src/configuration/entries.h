#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "utils/name_value_list.h"

namespace qel::configuration {

// The entries of a server configuration: FILECOUNT counts them, and entry n
// is told by the keys FILE<n>NAME, FILE<n>VERSION, and so on. Keys are
// found as every key is: the first line whose text before its first "="
// equals the key, ignoring case.

// The key of entry `n`'s `suffix`: "FILE<n><suffix>" ("FILE0NAME").
std::string EntryKey(int n, std::string_view suffix);

// Entry n as the program reads it.
struct Entry {
  // FILE<n>NAME without the blanks and control characters around it; empty
  // when the entry has none.
  std::string name;
  // FILE<n>VERSION, FILE<n>EXECUTE (the run policy: "NEVER", "ALWAYS", ...),
  // FILE<n>REQUEST and FILE<n>MESSAGE, verbatim; empty when missing.
  std::string version;
  std::string execute;
  std::string request;
  std::string message;
  // FILE<n>WAIT, the milliseconds a run is waited for, as a whole number;
  // 0 (not waited for) when missing or not a whole number.
  std::int32_t wait_ms = 0;
};
Entry ReadEntry(const NameValueList& configuration, int n);

}  // namespace qel::configuration
