#pragma once

#include <memory>
#include <string>

#include "platform/http_client.h"

namespace qel::platform {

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

// HTTP clients on libcurl. Initialises libcurl globally on first use.
class CurlHttpClientFactory : public HttpClientFactory {
 public:
  explicit CurlHttpClientFactory(CurlHttpOptions options = {});

  std::unique_ptr<HttpClient> Create() override;
  std::unique_ptr<UrlFetch> OpenUrl(const UrlFetchRequest& request) override;

 private:
  CurlHttpOptions options_;
};

}  // namespace qel::platform
