/*
 * Makes the libcurl HTTP clients. Each client from Create gets the factory's time-out, CA file and
 * limits, and shares the one connection cache built with the factory. Each fetch from OpenUrl gets
 * only the time-out and CA file, and is built without that cache.
 */
#include "platform/curl/curl_http_client_factory.h"

#include "platform/curl/curl_connection_cache.h"
#include "platform/curl/curl_http_client.h"
#include "platform/curl/curl_url_fetch.h"

namespace qel::platform {

CurlHttpClientFactory::CurlHttpClientFactory(CurlHttpOptions options)
    : options_(std::move(options)), connections_(std::make_unique<curl::ConnectionCache>()) {}

CurlHttpClientFactory::~CurlHttpClientFactory() = default;

std::unique_ptr<HttpClient> CurlHttpClientFactory::Create() {
  // The cache is handed over by reference, so it must outlive every client; the factory's
  // unique_ptr owns it.
  return std::make_unique<curl::CurlHttpClient>(*connections_, options_.timeout_ms, options_.ca_file,
                                                options_.limits);
}

std::unique_ptr<UrlFetch> CurlHttpClientFactory::OpenUrl(const UrlFetchRequest& request) {
  return std::make_unique<curl::CurlUrlFetch>(request, options_.timeout_ms, options_.ca_file);
}

}  // namespace qel::platform
