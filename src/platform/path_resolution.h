#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qel::platform {

// The components of a "/"-separated path, empty ones included
// ("/a//b" gives "", "a", "", "b").
std::vector<std::string> SplitPathComponents(const std::string& path);

// The system's own names use "\" and any letter case ("Admin\Client\install.ini",
// "qelupdaterstarter.exe"). This maps "\" to "/" and, where the exact path
// does not exist, resolves each component ignoring letter case. A component
// that matches nothing leaves it and the rest as given, so a file about to be
// created still lands in the folders that exist.
//
// `exists(path)` tells whether a path (as built so far) exists;
// `find_ignoring_case(folder, name)` gives the entry of `folder` whose name
// equals `name` ignoring case, or "" (`folder` is "" for a relative first
// component). Both describe the one file system that both implementations of
// Files resolve against.
std::string ResolvePathIgnoringCase(
    const std::string& path, const std::function<bool(const std::string&)>& exists,
    const std::function<std::string(const std::string& folder, const std::string& name)>& find_ignoring_case);

}  // namespace qel::platform
