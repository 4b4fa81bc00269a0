/*
 * Rewrites paths on mapped drives to their network shares by checking each mapping in the order it
 * was added and replacing the matched drive prefix.
 */
#include "testing/fakes/fake_network_paths.h"

#include <cctype>

namespace qel::testing {
namespace {

// Matches the prefix case-insensitively and only before a separator or the end, so "X:" matches
// "x:/a" and "X:" but not "X:a".
bool OnDrive(const std::string& path, const std::string& drive) {
  if (path.size() < drive.size()) return false;
  for (std::size_t i = 0; i < drive.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(path[i])) != std::tolower(static_cast<unsigned char>(drive[i]))) {
      return false;
    }
  }
  return path.size() == drive.size() || path[drive.size()] == '\\' || path[drive.size()] == '/';
}

}  // namespace

void FakeNetworkPaths::MapDrive(std::string drive, std::string share) {
  drives_.emplace_back(std::move(drive), std::move(share));
}

std::string FakeNetworkPaths::ToNetworkForm(const std::string& path) {
  for (const auto& [drive, share] : drives_) {
    if (OnDrive(path, drive)) return share + path.substr(drive.size());
  }
  return path;
}

}  // namespace qel::testing
