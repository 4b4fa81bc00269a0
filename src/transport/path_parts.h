#pragma once

#include <string>
#include <string_view>

namespace qel {

// The protocol of a URL: its text before "://" with the case kept, or
// "http" when it has none.
std::string UrlProtocol(std::string_view url);

// The part of a path after its last "\", "/" or ":".
std::string FileNameWithoutDirectory(std::string_view path);

}  // namespace qel
