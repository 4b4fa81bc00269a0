#pragma once

#include <memory>
#include <string>

#include "platform/http_client.h"

namespace qel::platform {
namespace curl {
class ConnectionCache;
}  // namespace curl

struct CurlHttpOptions {
  // Each wait on the socket, in milliseconds.
  int timeout_ms = 90000;
  // PEM file of certificate authorities trusted besides the system's own;
  // empty: the system's only. A file that cannot be loaded fails every
  // https request with a message naming it.
  std::string ca_file;
  // The limits every client starts with; the plain fetch has none.
  TransferLimits limits{};
};

// HTTP clients on libcurl. Initialises libcurl globally on first use. The
// clients it makes share one cache of connections and TLS sessions (see
// curl::ConnectionCache), so that the requests of a run reuse a connection
// while its server keeps it; they are used one at a time, on one thread.
// The cached connections are closed when the last of these clients is
// destroyed. Plain fetches have connections of their own.
class CurlHttpClientFactory : public HttpClientFactory {
 public:
  explicit CurlHttpClientFactory(CurlHttpOptions options = {});
  ~CurlHttpClientFactory() override;

  std::unique_ptr<HttpClient> Create() override;
  std::unique_ptr<UrlFetch> OpenUrl(const UrlFetchRequest& request) override;

 private:
  CurlHttpOptions options_;
  std::unique_ptr<curl::ConnectionCache> connections_;
};

}  // namespace qel::platform
