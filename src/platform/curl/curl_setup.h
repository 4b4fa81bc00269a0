#pragma once

#include <curl/curl.h>

#include <chrono>
#include <string>

#include "platform/http_client.h"

namespace qel::platform::curl {

// The proxy option value (the proxy's URL) for a host and port; "" (direct)
// when the host is empty. Passing "" explicitly keeps the proxy environment
// variables out. A proxy named with its scheme ("https://proxy:8443")
// reaches the client split at its first ":" as every proxy is (host
// "https", port "//proxy:8443"); joined again it is that URL, and an
// "https://" proxy is spoken to over TLS. Any other is a plain http proxy.
std::string ProxyOption(const std::string& host, const std::string& port);

// Options shared by every transfer: http and https only, no signals, the
// route given (no_proxy from the environment ignored), the connect
// time-out, peer and host verification on (of an https proxy too), and
// `ca_file` (when not empty) added to the system's trusted authorities (a
// file that cannot be loaded fails the handshake with
// CURLE_SSL_CACERT_BADFILE). On Windows the system's authorities are those
// of windows_trust.h: a certificate of the Disallowed store is trusted
// neither from the system's store nor from `ca_file`. `ca_file` must
// outlive the transfer.
void ApplyCommonOptions(CURL* handle, const std::string& proxy, int timeout_ms,
                        const std::string& ca_file);

// The limits as libcurl options: the byte limit for an announced length
// (the caller counts what arrives unannounced), the deadline, and the speed
// floor with its window rounded up to whole seconds. Bounds left at 0 set
// nothing.
void ApplyTransferLimits(CURL* handle, const TransferLimits& limits);

// Tracks the last moment that bytes moved, so that a wait longer than the
// time-out can end the transfer from the progress callback.
class StallWatch {
 public:
  explicit StallWatch(int timeout_ms) : timeout_(timeout_ms) {}

  void Touch() { last_ = std::chrono::steady_clock::now(); }
  // True once the time since the last Touch exceeds the time-out.
  bool Expired() const { return std::chrono::steady_clock::now() - last_ > timeout_; }

 private:
  std::chrono::milliseconds timeout_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace qel::platform::curl
