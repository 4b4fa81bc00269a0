#include "platform/path_resolution.h"

#include <algorithm>

namespace qel::platform {

std::vector<std::string> SplitPathComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash - start));
    if (slash == std::string::npos) return parts;
    start = slash + 1;
  }
}

std::string ResolvePathIgnoringCase(
    const std::string& path, const std::function<bool(const std::string&)>& exists,
    const std::function<std::string(const std::string& folder, const std::string& name)>& find_ignoring_case) {
  std::string mapped = path;
  std::replace(mapped.begin(), mapped.end(), '\\', '/');
  if (mapped.empty() || exists(mapped)) return mapped;

  // Most paths that do not exist are a new file in a folder that does: one
  // more check and a lookup of the last name, instead of a check of every
  // folder on the way.
  const std::size_t slash = mapped.rfind('/');
  if (slash != std::string::npos && exists(slash == 0 ? "/" : mapped.substr(0, slash))) {
    const std::string name = mapped.substr(slash + 1);
    const bool plain = !name.empty() && name != "." && name != "..";
    const std::string match = plain ? find_ignoring_case(mapped.substr(0, slash + 1), name) : "";
    return match.empty() ? mapped : mapped.substr(0, slash + 1) + match;
  }

  const std::vector<std::string> parts = SplitPathComponents(mapped);
  std::string resolved;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) resolved += '/';
    const std::string& part = parts[i];
    if (part.empty() || part == "." || part == ".." || exists(resolved + part)) {
      resolved += part;
      continue;
    }
    const std::string match = find_ignoring_case(resolved, part);
    if (match.empty()) {
      // Nothing further can exist: the rest stays as given.
      for (std::size_t rest = i; rest < parts.size(); ++rest) resolved += (rest > i ? "/" : "") + parts[rest];
      return resolved;
    }
    resolved += match;
  }
  return resolved;
}

}  // namespace qel::platform
