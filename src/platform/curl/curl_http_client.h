#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/curl/curl_connection_cache.h"
#include "platform/curl/curl_handles.h"
#include "platform/curl/curl_setup.h"
#include "platform/curl/curl_transfer_callbacks.h"
#include "platform/http_client.h"

namespace qel::platform::curl {

// The HTTP client on one libcurl easy handle. Its connections live in the
// cache of its factory: a request goes out on a connection that any client
// of the cache left open to the same server by the same route, and leaves
// its own there. CloseSocket between requests leaves the connection in the
// cache for the next request (and reports HR_SocketClose); during a
// request it ends the connection at once.
//
// A cached connection that the server has just given up can still look
// open when a request takes it. What happens then is what would have
// happened without the cache: a GET or HEAD is sent again on a fresh
// connection, as it would have gone out on one; a request with any other
// method takes a cached connection only when this client kept one itself,
// so it never needs sending again. A connection this client kept (KeepAlive
// and no CloseSocket since) that dies before any answer fails the request
// with 10054, the request sent once.
class CurlHttpClient : public HttpClient, private ConnectionCache::Holder, private TransferReceiver {
 public:
  // `connections` must outlive the client.
  CurlHttpClient(ConnectionCache& connections, int timeout_ms, std::string ca_file, TransferLimits limits = {});
  ~CurlHttpClient() override;

  bool HTTPMethod(const std::string& method, const std::string& url) override;
  void Clear() override;
  MemoryStream& Document() override { return document_; }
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
  const TransferLimits& Limits() const override { return limits_; }
  void SetLimits(const TransferLimits& limits) override { limits_ = limits; }
  std::int64_t DownloadSize() const override { return download_size_; }
  std::int64_t ReceivedBodySize() const override { return stored_; }
  void SetOnStatus(StatusHook hook) override { on_status_ = std::move(hook); }
  void SetOnMonitor(MonitorHook hook) override { on_monitor_ = std::move(hook); }
  void SetBodySink(BodySink sink) override { sink_ = std::move(sink); }
  void CloseSocket() override;

 private:
  // What the response of the request in progress has shown of itself.
  struct Response {
    long status = 0;
    std::optional<std::int64_t> content_length;
    bool chunked = false;
    bool headers_complete = false;
  };

  void StartRequest();
  HeaderList Configure(const std::string& method, const std::string& url);
  // `verb` is the method in upper case.
  void ConfigureBody(const std::string& verb, HeaderList& headers);
  void ConfigureCallbacks();
  bool Finish(CURLcode result, const std::string& method, const std::string& url);
  bool TransferFailed(CURLcode result, const std::string& url);
  bool BodyComplete() const;
  bool BodyEndedByClose(const std::string& method) const;
  bool OverBodyLimit(std::size_t more) const;
  // Reports the failure to the status hook, then raises it as EHttpSocketError
  // when RaiseExcept is set; false otherwise.
  bool SocketFailure(int code, const std::string& description);
  std::string TlsFailureText(CURLcode result, const std::string& url) const;

  void OnHeaderLine(std::string_view line);
  void OnBody(std::string_view data);
  std::size_t OnUpload(char* buffer, std::size_t capacity);
  void Commit(bool everything);
  void SocketClosed(curl_socket_t socket) override;
  // Leaves the connections whose connect this client reported to the
  // cache: their later close is reported to no one.
  void ReleaseSockets();
  void Status(THookSocketReason reason, const std::string& value);
  void Monitor();
  // Runs `action` inside a libcurl callback: an exception is kept for
  // HTTPMethod to raise, and the transfer is told to stop.
  template <typename Action>
  bool Guarded(Action action);

  bool HeaderReceived(std::string_view line) override;
  bool BodyReceived(std::string_view data) override;
  bool ShouldContinue() override;
  static std::size_t ReadCallback(char* buffer, std::size_t size, std::size_t count, void* self);
  static curl_socket_t OpenSocketCallback(void* self, curlsocktype purpose, curl_sockaddr* address);
  static int PrereqCallback(void* self, char* primary_ip, char* local_ip, int primary_port, int local_port);

  ConnectionCache& connections_;
  std::string ca_file_;
  EasyHandle handle_;
  MemoryStream document_;
  std::vector<std::string> headers_;
  std::string mime_type_ = "text/html";
  std::string user_agent_ = "Mozilla/5.0 (compatible; Synapse)";
  std::string proxy_host_;
  std::string proxy_port_ = "8080";
  std::string protocol_ = "1.0";
  bool keep_alive_ = true;
  int timeout_ms_;
  bool raise_except_ = false;
  TransferLimits limits_;
  StatusHook on_status_;
  MonitorHook on_monitor_;
  BodySink sink_;

  // The request in progress.
  std::string upload_;
  std::size_t upload_offset_ = 0;
  Response response_;
  std::int64_t download_size_ = 0;
  std::int64_t stored_ = 0;
  std::int64_t received_ = 0;
  std::string pending_;
  StallWatch stall_;
  bool stalled_ = false;
  bool body_too_large_ = false;
  bool in_transfer_ = false;
  bool closed_by_owner_ = false;
  // The request has gone out on a connection; a later connection wanted
  // by the same transfer would carry it a second time, and is refused
  // unless resend_allowed_.
  bool request_sent_ = false;
  bool resend_refused_ = false;
  // Whether the request may go out again on a fresh connection when the
  // reused one dies before any answer: only an idempotent request on a
  // connection that this client did not keep, which without the cache
  // would have been a fresh connection.
  bool idempotent_ = false;
  bool resend_allowed_ = false;
  std::exception_ptr callback_error_;
  char error_text_[CURL_ERROR_SIZE] = {};

  // Sockets libcurl opened that are not connected yet, and connected ones
  // whose connect was reported and whose close has not been.
  std::set<curl_socket_t> connecting_sockets_;
  std::set<curl_socket_t> open_sockets_;
  // The socket that carries the request in progress, once it is known.
  curl_socket_t active_socket_ = CURL_SOCKET_BAD;
};

}  // namespace qel::platform::curl
