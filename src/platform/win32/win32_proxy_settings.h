#pragma once

#include <optional>

#include "platform/proxy_settings.h"

namespace qel::platform {

// The default (LAN) connection's proxy settings from the Internet settings
// (InternetQueryOptionW, INTERNET_OPTION_PER_CONNECTION_OPTION): the proxy
// server string and the bypass list. The connection's flags are honoured:
// when they leave the proxy off (a direct connection), the proxy server
// string is "" even if one is stored, so that no proxy is used against the
// user's setting. Automatic configuration scripts and discovery are not
// followed.
class Win32ProxySettings final : public ProxySettings {
 public:
  Win32ProxySettings() = default;

  // nullopt when the query fails.
  std::optional<SystemProxyStrings> Query() override;
};

}  // namespace qel::platform
