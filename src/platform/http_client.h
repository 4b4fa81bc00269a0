#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/memory_stream.h"

namespace qel::platform {

// The socket status reports that the HTTP session listens to, with the
// numbers the system gives them. Other reports are not delivered.
enum class THookSocketReason {
  HR_SocketClose = 3,
  HR_Connect = 5,
  HR_Error = 13,
};

// Socket error numbers, in the Windows socket numbering that the system's
// messages and checks rely on.
inline constexpr int kSocketConnectionAborted = 10053;  // closed from our side
inline constexpr int kSocketConnectionReset = 10054;
inline constexpr int kSocketTimedOut = 10060;
inline constexpr int kSocketConnectionRefused = 10061;
inline constexpr int kSocketHostNotFound = 11001;

// A socket failure of the HTTP client. The message keeps the wording that
// logs and support staff know: "Synapse TCP/IP Socket error <number>:
// <description>".
class EHttpSocketError : public Exception {
 public:
  EHttpSocketError(int error_code, const std::string& description)
      : Exception("Synapse TCP/IP Socket error " + std::to_string(error_code) + ": " + description),
        error_code_(error_code) {}

  int ErrorCode() const noexcept { return error_code_; }

 private:
  int error_code_;
};

// A response body longer than the request's byte limit: the transfer was
// stopped at the limit.
class EResponseTooLarge : public Exception {
 public:
  EResponseTooLarge(const std::string& url, std::int64_t limit)
      : Exception("The answer from \"" + url + "\" is longer than the allowed " + std::to_string(limit) +
                  " bytes.") {}
};

// Bounds of a request besides Timeout's bound on each wait, so that a
// server cannot fill memory or disk, or hold a run, at will. 0 leaves a
// bound off.
struct TransferLimits {
  // Most bytes of response body accepted, whether announced or arriving.
  std::int64_t max_body_bytes = 0;
  // Milliseconds the whole request may take, from connect to last byte.
  int deadline_ms = 0;
  // A transfer whose speed stays below this many bytes per second for
  // low_speed_window_ms (both needed) is given up. The window counts in
  // whole seconds, rounded up, and the speed is an average, so it ends a
  // few seconds after the window.
  int min_bytes_per_second = 0;
  int low_speed_window_ms = 0;

  bool operator==(const TransferLimits&) const = default;
};

// The HTTP client under the session: one request at a time, synchronously,
// on the caller's thread. A new client has Timeout and Limits from its
// factory (90000 ms and no limits unless configured), Protocol "1.0",
// KeepAlive true, ProxyHost empty, ProxyPort "8080", UserAgent
// "Mozilla/5.0 (compatible; Synapse)", MimeType "text/html", Document and
// Headers empty, RaiseExcept false.
class HttpClient {
 public:
  // Called with the reason and its value: HR_Connect after each connect
  // with "host:port" (through a proxy, the proxy's); HR_SocketClose each
  // time the socket is closed, with ""; HR_Error when a socket failure is
  // detected, before it is raised, with "<number>,<description>".
  using StatusHook = std::function<void(THookSocketReason reason, const std::string& value)>;
  // Called after every block that is sent or received.
  using MonitorHook = std::function<void()>;
  // Receives the response body block by block in place of Document.
  using BodySink = std::function<void(std::string_view block)>;

  virtual ~HttpClient() = default;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends one request: the request line with `method` upper-cased; the
  // lines of Headers that hold a ":" as extra request headers; a User-Agent
  // header unless UserAgent is empty; when Document is not empty, all of its
  // bytes as the body with Content-Length and a Content-Type of MimeType. It
  // goes through ProxyHost:ProxyPort when ProxyHost is not empty (https by a
  // tunnel), directly otherwise: no environment variable changes the route.
  // https peers are verified (certificate chain and host name).
  //
  // On return Headers holds the response's status line and then its header
  // lines, and Document its body positioned at its start (empty when a body
  // sink is set). True when no socket failure occurred, whatever the status
  // code. A socket failure (including a wait longer than Timeout, a body cut
  // short by the server's close, and a body whose end is only marked by the
  // server closing the connection: 10054 "Connection reset by peer") is
  // reported to the status hook and then raises EHttpSocketError when
  // RaiseExcept is true, or returns false otherwise; the body received so
  // far stays in Document. A TLS failure (a peer that cannot be verified, a
  // failed handshake) is such a socket failure too, numbered 10107, with a
  // description that says what failed. A connection that this client kept
  // from its previous request and that dies before any answer fails the
  // request with 10054; the request goes out once. A GET or HEAD on a
  // connection left by another request of the run goes out again on a
  // fresh connection instead, as it would have gone out on one; a request
  // with any other method takes no such connection. An
  // exception raised by a hook or the body sink ends the request and
  // passes to the caller.
  //
  // Limits apply to every request until they are changed. Passing the
  // deadline or staying under the speed floor is a time-out: socket error
  // 10060 as above. A body longer than max_body_bytes raises
  // EResponseTooLarge whatever RaiseExcept, with Document empty; the body
  // sink has then received at most that many bytes.
  virtual bool HTTPMethod(const std::string& method, const std::string& url) = 0;

  // Empties Document and Headers and sets MimeType to "text/html".
  virtual void Clear() = 0;

  virtual MemoryStream& Document() = 0;
  virtual std::vector<std::string>& Headers() = 0;

  virtual const std::string& MimeType() const = 0;
  virtual void SetMimeType(const std::string& mime_type) = 0;
  virtual const std::string& UserAgent() const = 0;
  virtual void SetUserAgent(const std::string& user_agent) = 0;
  virtual const std::string& ProxyHost() const = 0;
  virtual void SetProxyHost(const std::string& host) = 0;
  virtual const std::string& ProxyPort() const = 0;
  virtual void SetProxyPort(const std::string& port) = 0;
  // "1.0" or "1.1"; HTTPMethod raises qel::Exception for any other value.
  virtual const std::string& Protocol() const = 0;
  virtual void SetProtocol(const std::string& protocol) = 0;
  virtual bool KeepAlive() const = 0;
  virtual void SetKeepAlive(bool keep_alive) = 0;
  // Milliseconds allowed for each wait on the socket (connect, each read
  // and write); a longer wait is socket error 10060.
  virtual int Timeout() const = 0;
  virtual void SetTimeout(int milliseconds) = 0;
  virtual bool RaiseExcept() const = 0;
  virtual void SetRaiseExcept(bool raise) = 0;
  virtual const TransferLimits& Limits() const = 0;
  virtual void SetLimits(const TransferLimits& limits) = 0;

  // 0 from the start of each request; the declared length of the response
  // body once its reading starts. Stays 0 for a chunked body and for a body
  // without a declared length.
  virtual std::int64_t DownloadSize() const = 0;
  // Bytes of the current response body stored so far, into Document or the
  // body sink. The body is stored in blocks of 65536 bytes, each when it is
  // complete (the last one at the end of the body), and the monitor hook
  // fires for each block received before it is stored, so this value grows
  // in steps of 65536 while the body is read.
  virtual std::int64_t ReceivedBodySize() const = 0;

  virtual void SetOnStatus(StatusHook hook) = 0;
  virtual void SetOnMonitor(MonitorHook hook) = 0;
  // Set: the response bodies of later requests go to `sink` (Document stays
  // empty). Empty function: back to Document.
  virtual void SetBodySink(BodySink sink) = 0;

  // Reports HR_SocketClose. During a request (from inside a hook) it ends
  // the connection at once: the request then fails with socket error 10053
  // at its next read, unless its body is already complete. Between requests
  // it leaves the connection for the next request of the run, when the
  // server allows that.
  virtual void CloseSocket() = 0;

 protected:
  HttpClient() = default;
};

// What a plain fetch of a URL goes out with.
struct UrlFetchRequest {
  std::string url;
  std::string user_agent;
  // Empty: direct.
  std::string proxy_host;
  std::string proxy_port;
  // Hosts reached directly, comma-separated (as in no_proxy).
  std::string proxy_bypass;
};

// A second, independent way of fetching a URL, with its own connection: the
// response is opened at once and its body pulled by the caller. Redirects
// are followed; the status code is not examined. Nothing of it raises.
class UrlFetch {
 public:
  virtual ~UrlFetch() = default;
  UrlFetch(const UrlFetch&) = delete;
  UrlFetch& operator=(const UrlFetch&) = delete;

  // The length that the response announced (Content-Length); 0 when it
  // announced none, when it does not fit 32 bits, or when opening failed.
  virtual std::uint32_t AnnouncedLength() = 0;
  // Up to `max_bytes` of the body; empty at its end and after any failure.
  virtual std::string Read(std::size_t max_bytes) = 0;

 protected:
  UrlFetch() = default;
};

// Makes HTTP clients. The factory must outlive the clients it made.
class HttpClientFactory {
 public:
  virtual ~HttpClientFactory() = default;
  HttpClientFactory(const HttpClientFactory&) = delete;
  HttpClientFactory& operator=(const HttpClientFactory&) = delete;

  virtual std::unique_ptr<HttpClient> Create() = 0;
  // Opens `request.url` for a plain fetch. Never raises; a fetch that could
  // not be opened announces 0 and reads nothing.
  virtual std::unique_ptr<UrlFetch> OpenUrl(const UrlFetchRequest& request) = 0;

 protected:
  HttpClientFactory() = default;
};

}  // namespace qel::platform
