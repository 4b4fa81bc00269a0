#pragma once

#include <string>

#include "platform/network_paths.h"

namespace qel::platform {

// Linux has no mapped drive letters: every path already is its network form.
class PosixNetworkPaths final : public NetworkPaths {
 public:
  PosixNetworkPaths() = default;

  std::string ToNetworkForm(const std::string& path) override { return path; }
};

}  // namespace qel::platform
