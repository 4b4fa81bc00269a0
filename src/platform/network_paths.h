#pragma once

#include <string>

namespace qel::platform {

class NetworkPaths {
 public:
  virtual ~NetworkPaths() = default;
  NetworkPaths(const NetworkPaths&) = delete;
  NetworkPaths& operator=(const NetworkPaths&) = delete;

  // The network (share) form of a path on a mapped drive; any other path
  // comes back unchanged. Never raises.
  virtual std::string ToNetworkForm(const std::string& path) = 0;

 protected:
  NetworkPaths() = default;
};

}  // namespace qel::platform
