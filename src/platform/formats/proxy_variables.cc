#include "platform/formats/proxy_variables.h"

#include <string_view>

namespace qel::platform {
namespace {

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// "user:secret@proxy:3128/path" -> "proxy:3128", trimmed.
std::string_view HostAndPort(std::string_view value) {
  const std::size_t path = value.find('/');
  if (path != std::string_view::npos) value = value.substr(0, path);
  const std::size_t at = value.rfind('@');
  if (at != std::string_view::npos) value.remove_prefix(at + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return value;
}

// "http://user:secret@proxy:3128/" -> "proxy:3128". User information is
// dropped: the session never sends proxy credentials, and they must not
// travel further in the proxy string. An https proxy keeps its scheme
// ("https://proxy:3128"), as a proxy string may name one, so that it is
// spoken to over TLS. A proxy of another protocol (socks) cannot serve as
// an HTTP proxy and gives "". A proxy without a port gets the one these
// variables imply (443 for "https://", 1080 otherwise): the proxy string
// takes a lone host for its port as well.
std::string ProxyEntry(std::string_view value) {
  std::string scheme;
  const std::size_t scheme_end = value.find("://");
  if (scheme_end != std::string_view::npos) {
    const std::string name = Upper(std::string(value.substr(0, scheme_end)));
    if (name != "HTTP" && name != "HTTPS") return {};
    if (name == "HTTPS") scheme = "https://";
    value.remove_prefix(scheme_end + 3);
  }
  const std::string_view host_and_port = HostAndPort(value);
  if (host_and_port.empty()) return {};
  std::string entry = scheme + std::string(host_and_port);
  if (host_and_port.find(':') == std::string_view::npos) entry += scheme.empty() ? ":1080" : ":443";
  return entry;
}

}  // namespace

SystemProxyStrings ProxyFromVariables(const ProxyVariables& variables) {
  // The lower-case form wins, as in most programs that read these.
  const auto read = [&variables](const std::string& name) -> std::string {
    std::optional<std::string> value = variables(name);
    if (!value || value->empty()) value = variables(Upper(name));
    return value ? *value : std::string();
  };
  std::string proxy_server;
  const auto add = [&proxy_server](const std::string& entry) {
    if (!proxy_server.empty()) proxy_server += ' ';
    proxy_server += entry;
  };
  for (const char* protocol : {"http", "https"}) {
    const std::string proxy = ProxyEntry(read(std::string(protocol) + "_proxy"));
    if (!proxy.empty()) add(std::string(protocol) + "=" + proxy);
  }
  const std::string all = ProxyEntry(read("all_proxy"));
  if (!all.empty()) add(all);
  return SystemProxyStrings{proxy_server, read("no_proxy")};
}

}  // namespace qel::platform
