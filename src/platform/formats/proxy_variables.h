#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/proxy_settings.h"

namespace qel::platform {

// Reads an environment variable; nullopt when it is not set.
using ProxyVariables = std::function<std::optional<std::string>(const std::string& name)>;

// The system proxy from the conventional environment variables: http_proxy
// and https_proxy become "http=host:port https=host:port", all_proxy the
// entry without "=", no_proxy the bypass list. Lower-case names win over
// upper-case ones; user information and a trailing path are stripped so
// that "host:port" remains (a missing port becomes 443 after "https://",
// else 1080). An https proxy keeps its scheme ("https=https://host:port"),
// which tells the client to speak TLS to it; an "http://" scheme is
// dropped; a socks proxy is left out.
SystemProxyStrings ProxyFromVariables(const ProxyVariables& variables);

}  // namespace qel::platform
