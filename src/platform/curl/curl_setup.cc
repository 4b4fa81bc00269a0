#include "platform/curl/curl_setup.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string_view>

#include "platform/curl/windows_trust.h"

namespace qel::platform::curl {
namespace {

// libcurl's hook into each new TLS context: on Windows the system's trust
// (windows_trust.h), where libcurl fills the store itself elsewhere; then
// the extra authorities of the file `user` names, if any, so that both are
// trusted.
CURLcode PrepareTrust(CURL* /*handle*/, void* ssl_ctx, void* user) {
  auto* context = static_cast<SSL_CTX*>(ssl_ctx);
#ifdef _WIN32
  if (!ApplyWindowsTrust(context)) return CURLE_SSL_CACERT_BADFILE;
#endif
  const auto* path = static_cast<const std::string*>(user);
  if (!path->empty() && X509_STORE_load_file(SSL_CTX_get_cert_store(context), path->c_str()) != 1) {
    return CURLE_SSL_CACERT_BADFILE;
  }
  return CURLE_OK;
}

bool StartsWithScheme(std::string_view text, std::string_view scheme) {
  if (text.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != scheme[i]) return false;
  }
  return true;
}

}  // namespace

std::string ProxyOption(const std::string& host, const std::string& port) {
  if (host.empty()) return {};
  const std::string proxy = port.empty() ? host : host + ":" + port;
  for (const std::string_view scheme : {std::string_view("https://"), std::string_view("http://")}) {
    if (StartsWithScheme(proxy, scheme)) return std::string(scheme) + proxy.substr(scheme.size());
  }
  return "http://" + proxy;
}

void ApplyCommonOptions(CURL* handle, const std::string& proxy, int timeout_ms,
                        const std::string& ca_file) {
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
  curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_ms));
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
  // The system's authorities are in the Windows certificate stores, which
  // libcurl's own import would take without the Disallowed one.
  const bool own_trust = true;
#else
  const bool own_trust = !ca_file.empty();
#endif
  if (own_trust) {
    // A cached store would be shared between transfers; ours gets additions.
    curl_easy_setopt(handle, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &PrepareTrust);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &ca_file);
  }
}

void ApplyTransferLimits(CURL* handle, const TransferLimits& limits) {
  if (limits.max_body_bytes > 0) {
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body_bytes));
  }
  if (limits.deadline_ms > 0) curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.deadline_ms));
  if (limits.min_bytes_per_second > 0 && limits.low_speed_window_ms > 0) {
    constexpr long kMsPerSecond = 1000;
    const long window_seconds = (static_cast<long>(limits.low_speed_window_ms) + kMsPerSecond - 1) / kMsPerSecond;
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.min_bytes_per_second));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, window_seconds);
  }
}

}  // namespace qel::platform::curl
