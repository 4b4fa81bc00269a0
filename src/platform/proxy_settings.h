#pragma once

#include <optional>
#include <string>

namespace qel::platform {

// The system's per-connection proxy settings, as the system states them:
// the proxy server string ("http=host:port https=host:port", a bare
// "host:port" for every protocol) and the bypass list.
struct SystemProxyStrings {
  std::string proxy_server;
  std::string proxy_bypass;
};

class ProxySettings {
 public:
  virtual ~ProxySettings() = default;
  ProxySettings(const ProxySettings&) = delete;
  ProxySettings& operator=(const ProxySettings&) = delete;

  // nullopt when the system's settings cannot be queried. Never raises.
  virtual std::optional<SystemProxyStrings> Query() = 0;

 protected:
  ProxySettings() = default;
};

}  // namespace qel::platform
