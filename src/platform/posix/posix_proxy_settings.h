#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/proxy_settings.h"

namespace qel::platform {

// The system proxy from the conventional environment variables: http_proxy
// and https_proxy become "http=host:port https=host:port", all_proxy the
// entry without "=", no_proxy the bypass list. Lower-case names win over
// upper-case ones; user information and a trailing path are stripped so
// that "host:port" remains (a missing port becomes 443 after "https://",
// else 1080). An https proxy keeps its scheme ("https=https://host:port"),
// which tells the client to speak TLS to it; an "http://" scheme is
// dropped; a socks proxy is left out.
class PosixProxySettings : public ProxySettings {
 public:
  // Reads a variable; nullopt when it is not set.
  using Environment = std::function<std::optional<std::string>(const std::string& name)>;

  // Reads the process environment.
  PosixProxySettings();
  explicit PosixProxySettings(Environment environment);

  // Always answers (an empty proxy string when nothing is set).
  std::optional<SystemProxyStrings> Query() override;

 private:
  Environment environment_;
};

}  // namespace qel::platform
