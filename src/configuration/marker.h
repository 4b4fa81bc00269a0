#pragma once

#include <string>

#include "utils/name_value_list.h"

namespace qel::configuration {

// The text that makes a downloaded file a server INI: a server in the middle
// of being updated may serve a file without it.
inline constexpr char kServerIniMarker[] = "FOUNDIT";

// True when the marker stands anywhere in the list's text, letter case
// compared.
inline bool HasServerIniMarker(const NameValueList& server_ini) {
  return server_ini.Text().find(kServerIniMarker) != std::string::npos;
}

}  // namespace qel::configuration
