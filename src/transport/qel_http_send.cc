/*
 * Implements the HTTP session and the reading of the system proxy. ParseSystemProxy splits the
 * system's server string with SplitDelimitedList and chooses an entry with ProxyFor. HTTPMethod
 * refuses the Windows 95/98/ME family, marks a request in progress, applies the proxy through
 * CheckForProxy and then hands the request to the platform client. The client's socket reports
 * reach SocketStatus through the hook that the constructor installs, and the destructor removes
 * that hook before the client is destroyed.
 */
#include "transport/qel_http_send.h"

#include "platform/system_info.h"
#include "transport/path_parts.h"
#include "transport/proxy_string.h"
#include "utils/text_utils.h"

namespace qel {
namespace {

// The proxy entry that applies to `protocol`: the first "<protocol>=..."
// entry when its value is not empty, else the last entry without "=".
std::string ProxyFor(std::string_view protocol, const std::vector<std::string>& entries) {
  const std::string wanted = ToLowerAscii(protocol) + "=";
  std::string fallback;
  for (const std::string& entry : entries) {
    if (StartsWithIgnoreCase(entry, wanted)) {
      // Cuts at the "=" that ends the matched prefix, so "http=p1:80" gives "p1:80".
      const std::string proxy = entry.substr(entry.find('=') + 1);
      // Falls back only to entries seen before this one; plain entries later in the list are never
      // looked at.
      return proxy.empty() ? fallback : proxy;
    }
    // An empty entry (from doubled separators) names no proxy.
    if (!entry.empty() && entry.find('=') == std::string::npos) fallback = entry;
  }
  return fallback;
}

}  // namespace

TProxySetting ParseSystemProxy(std::string_view protocol, const platform::SystemProxyStrings& strings) {
  TProxySetting result;
  const std::string_view wanted = protocol.empty() ? std::string_view("http") : protocol;
  // Spaces become commas, so "http=p1:80  p2:3128" splits into "http=p1:80", "" and "p2:3128"; for
  // "http" this gives "p1:80".
  const std::string proxy = ProxyFor(wanted, SplitDelimitedList(ReplaceAll(strings.proxy_server, " ", ",")));
  if (!proxy.empty()) {
    const std::size_t colon = proxy.find(':');
    result.Host = TrimControl(colon == std::string::npos ? proxy : proxy.substr(0, colon));
    // "p1:8080" gives Host "p1" and Port "8080".
    result.Port = TrimControl(colon == std::string::npos ? proxy : proxy.substr(colon + 1));
  }
  result.Bypass = ReplaceAll(strings.proxy_bypass, " ", ",");
  return result;
}

TProxySetting QuerySystemProxy(platform::ProxySettings& settings, const std::string& Protocol) {
  const std::optional<platform::SystemProxyStrings> strings = settings.Query();
  if (!strings) return TProxySetting{};
  return ParseSystemProxy(Protocol, *strings);
}

TqelHttpSend::TqelHttpSend(platform::Platform& platform)
    : platform_(platform), client_(platform.http.Create()) {
  // The lambda captures this, which is why the destructor must clear the hook before the session
  // is gone.
  client_->SetOnStatus([this](platform::THookSocketReason reason, const std::string& value) {
    SocketStatus(reason, value);
  });
  client_->SetRaiseExcept(true);
}

TqelHttpSend::~TqelHttpSend() {
  // Closing the client's connection must not call back into a session
  // that is being destroyed.
  client_->SetOnStatus(nullptr);
  client_->SetOnMonitor(nullptr);
}

bool TqelHttpSend::HTTPMethod(const std::string& Method, const std::string& URL) {
  if (platform_.system.PlatformId() == platform::kPlatformWin32Windows) {
    throw Exception(
        "This feature is not allowed in Windows 95, 98 or ME.  You must use a web browser to connect "
        "to the internet.");
  }
  // The flag is cleared on both the returning and the raising path, so TryingConnection() is true
  // only while the proxy lookup and the client call run.
  fTryingconnection = true;
  // Each call counts, including one that later raises; the first request gets number 1.
  FStartingConnectionNumber = ++FCurrentConnectionNumber;
  try {
    CheckForProxy(UrlProtocol(URL));
    const bool result = client_->HTTPMethod(Method, URL);
    fTryingconnection = false;
    return result;
  } catch (...) {
    fTryingconnection = false;
    throw;
  }
}

void TqelHttpSend::CheckForProxy(const std::string& Prot) {
  if (FCheckedForProxy && FCurrentProt == Prot) return;
  // The protocol is remembered before the lookup, so a protocol without a proxy is not looked up
  // again on the next request.
  FCurrentProt = Prot;
  const TProxySetting proxy = QuerySystemProxy(platform_.proxy, Prot);
  // An empty value leaves the previous one in force.
  if (!proxy.Port.empty()) client_->SetProxyPort(proxy.Port);
  if (!proxy.Host.empty()) client_->SetProxyHost(proxy.Host);
  FCheckedForProxy = true;
}

void TqelHttpSend::SocketStatus(platform::THookSocketReason Reason, const std::string& Value) {
  switch (Reason) {
    case platform::THookSocketReason::HR_Connect:
      if (FOnConnect) FOnConnect(*this, Value);
      // The flag is set only after the handler returns, so a close reported from inside OnConnect
      // produces no close event.
      FSocketOpened = true;
      break;
    case platform::THookSocketReason::HR_SocketClose:
      // A close without a reported connect reports nothing.
      if (FSocketOpened) {
        if (FOnCloseSocket) FOnCloseSocket(*this, Value);
        FSocketOpened = false;
      }
      break;
    case platform::THookSocketReason::HR_Error:
      if (FOnSocketError) FOnSocketError(*this, Value);
      // An error leaves FSocketOpened unchanged, so a later close is still reported; any other
      // reason is ignored.
      break;
  }
}

}  // namespace qel
