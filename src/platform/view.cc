/*
 * Decides from environment variables whether Qt can open a display; the variable lookup is passed
 * in, and the overload without one uses std::getenv.
 */
#include "platform/view.h"

#include <cstdlib>
#include <string>

namespace qel::platform {
namespace {

bool IsSet(const std::function<const char*(const char*)>& lookup, const char* name) {
  const char* value = lookup(name);
  // An empty value counts as unset.
  return value != nullptr && *value != '\0';
}

}  // namespace

bool DisplayAvailable(const std::function<const char*(const char*)>& lookup) {
  bool x11 = IsSet(lookup, "DISPLAY");
  bool wayland = IsSet(lookup, "WAYLAND_DISPLAY");
  // Without QT_QPA_PLATFORM, either display variable is enough.
  if (!IsSet(lookup, "QT_QPA_PLATFORM")) return x11 || wayland;
  // The value may list fallbacks ("wayland;xcb"); the first one that can
  // start decides.
  std::string platforms = lookup("QT_QPA_PLATFORM");
  std::size_t start = 0;
  // The <= lets the empty part after a trailing ";" be read, and empty names are skipped. For
  // example, "wayland;xcb" with only DISPLAY set fails on wayland and succeeds on xcb.
  while (start <= platforms.size()) {
    std::size_t end = platforms.find(';', start);
    if (end == std::string::npos) end = platforms.size();
    std::string name = platforms.substr(start, end - start);
    name = name.substr(0, name.find(':'));  // "offscreen:arg=value"
    if (name == "xcb") {
      if (x11) return true;
    } else if (name.rfind("wayland", 0) == 0) {
      if (wayland) return true;
    } else if (!name.empty()) {
      // Any other platform name is taken to need no display variable.
      return true;
    }
    start = end + 1;
  }
  return false;
}

bool DisplayAvailable() {
  return DisplayAvailable([](const char* name) { return std::getenv(name); });
}

}  // namespace qel::platform
