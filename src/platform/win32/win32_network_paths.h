#pragma once

#include <string>

#include "platform/network_paths.h"

namespace qel::platform {

// The share form ("\\server\share\folder\") of a path on a mapped network
// drive, from WNetGetUniversalNameW. Any other path, and any path the
// system cannot convert, comes back exactly as given.
class Win32NetworkPaths final : public NetworkPaths {
 public:
  Win32NetworkPaths() = default;

  std::string ToNetworkForm(const std::string& path) override;
};

}  // namespace qel::platform
