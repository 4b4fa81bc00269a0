#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/http_client.h"

namespace qel::testing {

// A socket failure that a scripted exchange ends in.
struct FakeSocketFailure {
  int code = platform::kSocketConnectionRefused;
  std::string description = "Connection refused";
  // Fails before connecting when true; otherwise after `after_body_bytes`
  // bytes of the body have been read.
  bool at_connect = true;
  std::size_t after_body_bytes = 0;
};

// One scripted answer of the fake client.
struct FakeHttpResponse {
  // How the body's end is marked: a Content-Length header, chunked coding,
  // or the server closing the connection (which the client reports as
  // socket error 10054 after the body, as the real one does).
  enum class Length { kDeclared, kChunked, kUntilClose };

  std::string status_line = "HTTP/1.1 200 OK";
  // Header lines besides the one that Length adds.
  std::vector<std::string> headers;
  std::string body;
  Length length = Length::kDeclared;
  // Bytes per socket read; the monitor hook fires after each.
  std::size_t read_size = 16384;
  std::optional<FakeSocketFailure> failure;

  static FakeHttpResponse Ok(std::string body);
  static FakeHttpResponse Status(int code, const std::string& reason, std::string body);
  static FakeHttpResponse Failing(int code, const std::string& description);
  static FakeHttpResponse TimedOut();
};

// What the fake client was asked to send.
struct FakeHttpRequest {
  std::string method;
  std::string url;
  std::string body;
  std::string mime_type;
  std::string user_agent;
  std::string proxy_host;
  std::string proxy_port;
  std::string protocol;
  bool keep_alive = true;
  int timeout_ms = 0;
  // Lines of Headers that went out as request headers.
  std::vector<std::string> request_headers;
  // The client's limits when the request went out.
  platform::TransferLimits limits;
};

// One scripted answer of the plain fetch.
struct FakeFetchResponse {
  // 0: no length announced (or opening failed).
  std::uint32_t announced_length = 0;
  std::string body;
  // A read fails (ends the body) after this many bytes.
  std::optional<std::size_t> fail_after_bytes;
};

class FakeHttpClientFactory;

// An HTTP client that plays scripted answers with the real client's
// observable behaviour: HR_Connect "host:port" when a connection opens
// (kept open between requests while KeepAlive holds and the host stays the
// same, also after a CloseSocket between requests), the monitor hook after
// each block sent and each read, the body stored in blocks of 65536 bytes,
// DownloadSize only for a declared length, HR_Error before a failure,
// CloseSocket from a hook making the next read fail with socket error
// 10053, and a body over the byte limit refused (EResponseTooLarge, nothing
// stored). Deadline and speed floor are only recorded.
class FakeHttpClient : public platform::HttpClient {
 public:
  FakeHttpClient(FakeHttpClientFactory& factory, int timeout_ms);

  bool HTTPMethod(const std::string& method, const std::string& url) override;
  void Clear() override;
  platform::MemoryStream& Document() override { return document_; }
  std::vector<std::string>& Headers() override { return headers_; }
  const std::string& MimeType() const override { return mime_type_; }
  void SetMimeType(const std::string& value) override { mime_type_ = value; }
  const std::string& UserAgent() const override { return user_agent_; }
  void SetUserAgent(const std::string& value) override { user_agent_ = value; }
  const std::string& ProxyHost() const override { return proxy_host_; }
  void SetProxyHost(const std::string& value) override { proxy_host_ = value; }
  const std::string& ProxyPort() const override { return proxy_port_; }
  void SetProxyPort(const std::string& value) override { proxy_port_ = value; }
  const std::string& Protocol() const override { return protocol_; }
  void SetProtocol(const std::string& value) override { protocol_ = value; }
  bool KeepAlive() const override { return keep_alive_; }
  void SetKeepAlive(bool value) override { keep_alive_ = value; }
  int Timeout() const override { return timeout_ms_; }
  void SetTimeout(int value) override { timeout_ms_ = value; }
  bool RaiseExcept() const override { return raise_except_; }
  void SetRaiseExcept(bool value) override { raise_except_ = value; }
  const platform::TransferLimits& Limits() const override { return limits_; }
  void SetLimits(const platform::TransferLimits& limits) override { limits_ = limits; }
  std::int64_t DownloadSize() const override { return download_size_; }
  std::int64_t ReceivedBodySize() const override { return stored_; }
  void SetOnStatus(StatusHook hook) override { on_status_ = std::move(hook); }
  void SetOnMonitor(MonitorHook hook) override { on_monitor_ = std::move(hook); }
  void SetBodySink(BodySink sink) override { sink_ = std::move(sink); }
  void CloseSocket() override;

  // Number of connections opened so far.
  int connects() const { return connects_; }

 private:
  void Connect(const std::string& endpoint);
  void Disconnect();
  bool Fail(int code, const std::string& description);
  bool ReadBody(const FakeHttpResponse& response);
  void Store(std::string_view block);
  void Status(platform::THookSocketReason reason, const std::string& value);
  void Monitor();

  FakeHttpClientFactory& factory_;
  platform::MemoryStream document_;
  std::vector<std::string> headers_;
  std::string mime_type_ = "text/html";
  std::string user_agent_ = "Mozilla/5.0 (compatible; Synapse)";
  std::string proxy_host_;
  std::string proxy_port_ = "8080";
  std::string protocol_ = "1.0";
  bool keep_alive_ = true;
  int timeout_ms_;
  bool raise_except_ = false;
  platform::TransferLimits limits_;
  std::int64_t download_size_ = 0;
  std::int64_t stored_ = 0;
  std::string pending_;
  StatusHook on_status_;
  MonitorHook on_monitor_;
  BodySink sink_;
  std::string connected_to_;  // empty: no open connection
  bool in_request_ = false;
  bool closed_by_owner_ = false;
  int connects_ = 0;
};

// Makes FakeHttpClients that share one script and one record of requests.
// Answers are taken from the URL's own script first, then from the queue;
// a request with neither is refused (socket error 10061).
class FakeHttpClientFactory : public platform::HttpClientFactory {
 public:
  explicit FakeHttpClientFactory(int timeout_ms = 90000) : timeout_ms_(timeout_ms) {}

  // Answers the next request that has no script of its own.
  void AddResponse(FakeHttpResponse response) { queue_.push_back(std::move(response)); }
  // Answers every request to `url`.
  void SetResponse(const std::string& url, FakeHttpResponse response) {
    by_url_[url] = std::move(response);
  }
  void SetFetch(const std::string& url, FakeFetchResponse response) {
    fetches_by_url_[url] = std::move(response);
  }

  const std::vector<FakeHttpRequest>& requests() const { return requests_; }
  const std::vector<platform::UrlFetchRequest>& fetches() const { return fetches_; }
  // Plain fetches opened and not yet released.
  int open_fetches() const { return open_fetches_; }
  int clients_created() const { return clients_created_; }

  std::unique_ptr<platform::HttpClient> Create() override;
  std::unique_ptr<platform::UrlFetch> OpenUrl(const platform::UrlFetchRequest& request) override;

 private:
  friend class FakeHttpClient;
  friend class FakeUrlFetch;

  FakeHttpResponse Answer(const FakeHttpRequest& request);

  int timeout_ms_;
  std::deque<FakeHttpResponse> queue_;
  std::map<std::string, FakeHttpResponse> by_url_;
  std::map<std::string, FakeFetchResponse> fetches_by_url_;
  std::vector<FakeHttpRequest> requests_;
  std::vector<platform::UrlFetchRequest> fetches_;
  int open_fetches_ = 0;
  int clients_created_ = 0;
};

}  // namespace qel::testing
