/*
 * Pure text helpers that copy out a URL's protocol or a path's last component; neither checks that
 * its input is well formed.
 */
#include "transport/path_parts.h"

namespace qel {

std::string UrlProtocol(std::string_view url) {
  const std::size_t end = url.find("://");
  return std::string(end == std::string_view::npos ? std::string_view("http") : url.substr(0, end));
}

std::string FileNameWithoutDirectory(std::string_view path) {
  // ":" counts as a separator too, so "C:setup.exe" gives "setup.exe", and a path ending in "/"
  // gives an empty name.
  const std::size_t last = path.find_last_of("\\/:");
  return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

}  // namespace qel
