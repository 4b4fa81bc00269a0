#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/network_paths.h"

namespace qel::testing {

// Mapped drives in memory: a path on a mapped drive ("X:\dir\file", the
// letter in any case, "\" or "/" after the colon) comes back on its share
// ("\\server\share\dir\file"); any other path comes back unchanged.
class FakeNetworkPaths final : public platform::NetworkPaths {
 public:
  FakeNetworkPaths() = default;

  // `drive` is "X:"; `share` the network folder without a trailing "\".
  void MapDrive(std::string drive, std::string share);

  std::string ToNetworkForm(const std::string& path) override;

 private:
  std::vector<std::pair<std::string, std::string>> drives_;
};

}  // namespace qel::testing
