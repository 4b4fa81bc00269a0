#include "platform/curl/curl_http_client.h"

#include <charconv>

#include "platform/curl/curl_errors.h"
#include "platform/curl/curl_sockets.h"
#include "platform/error.h"

namespace qel::platform::curl {
namespace {

// The body is stored in blocks of this size, each when it is complete.
constexpr std::size_t kBodyBlock = 65536;

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i];
    char b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

std::string_view TrimLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return line;
}

std::string_view HeaderValue(std::string_view line) {
  std::string_view value = line.substr(line.find(':') + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return value;
}

long StatusCode(std::string_view status_line) {
  const std::size_t space = status_line.find(' ');
  long code = 0;
  if (space != std::string_view::npos) {
    std::string_view rest = status_line.substr(space + 1);
    std::from_chars(rest.data(), rest.data() + rest.size(), code);
  }
  return code;
}

}  // namespace

CurlHttpClient::CurlHttpClient(ConnectionCache& connections, int timeout_ms, std::string ca_file,
                               TransferLimits limits)
    : connections_(connections),
      ca_file_(std::move(ca_file)),
      timeout_ms_(timeout_ms),
      limits_(limits),
      stall_(timeout_ms) {
  connections_.Join();
}

CurlHttpClient::~CurlHttpClient() {
  // The owner may be half destroyed: nothing is reported from here on.
  on_status_ = nullptr;
  on_monitor_ = nullptr;
  ReleaseSockets();
  handle_.reset();
  connections_.Leave();
}

void CurlHttpClient::Clear() {
  document_.Clear();
  headers_.clear();
  mime_type_ = "text/html";
}

bool CurlHttpClient::HTTPMethod(const std::string& method, const std::string& url) {
  if (protocol_ != "1.0" && protocol_ != "1.1") {
    throw Exception("HTTP protocol version \"" + protocol_ + "\" is not supported.");
  }
  if (!handle_) handle_ = NewEasyHandle();
  StartRequest();
  HeaderList headers = Configure(method, url);
  in_transfer_ = true;
  const CURLcode result = curl_easy_perform(handle_.get());
  in_transfer_ = false;
  return Finish(result, method, url);
}

void CurlHttpClient::StartRequest() {
  upload_ = document_.Bytes();
  upload_offset_ = 0;
  document_.Clear();
  response_ = Response{};
  download_size_ = 0;
  stored_ = 0;
  received_ = 0;
  pending_.clear();
  stall_ = StallWatch(timeout_ms_);
  stalled_ = false;
  body_too_large_ = false;
  closed_by_owner_ = false;
  request_sent_ = false;
  resend_refused_ = false;
  resend_allowed_ = false;
  active_socket_ = CURL_SOCKET_BAD;
  callback_error_ = nullptr;
  error_text_[0] = '\0';
}

HeaderList CurlHttpClient::Configure(const std::string& method, const std::string& url) {
  CURL* handle = handle_.get();
  curl_easy_reset(handle);
  ApplyCommonOptions(handle, ProxyOption(proxy_host_, proxy_port_), timeout_ms_, ca_file_);
  ApplyTransferLimits(handle, limits_);
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text_);
  // Reads of a whole body block: a quarter of the calls and copies.
  curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, static_cast<long>(kBodyBlock));
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION,
                   protocol_ == "1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  if (!keep_alive_) curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
  const std::string verb = UpperAscii(method);
  idempotent_ = verb == "GET" || verb == "HEAD";
  if (!idempotent_ && open_sockets_.empty()) curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
  if (!user_agent_.empty()) curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent_.c_str());

  HeaderList headers;
  // Lines of Headers are the caller's extra request headers.
  for (const std::string& line : headers_) {
    if (line.find(':') != std::string::npos) AppendHeader(headers, line.c_str());
  }
  headers_.clear();
  if (protocol_ == "1.0" && keep_alive_) AppendHeader(headers, "Connection: Keep-Alive");
  if (protocol_ == "1.1" && !keep_alive_) AppendHeader(headers, "Connection: close");
  AppendHeader(headers, "Expect:");
  ConfigureBody(verb, headers);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  ConfigureCallbacks();
  connections_.Attach(handle);
  return headers;
}

void CurlHttpClient::ConfigureBody(const std::string& verb, HeaderList& headers) {
  CURL* handle = handle_.get();
  if (!upload_.empty()) {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(upload_.size()));
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &ReadCallback);
    curl_easy_setopt(handle, CURLOPT_READDATA, this);
    AppendHeader(headers, ("Content-Type: " + mime_type_).c_str());
    if (verb != "POST") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, verb.c_str());
  } else if (verb == "HEAD") {
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    if (verb != "GET") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, verb.c_str());
  }
}

void CurlHttpClient::ConfigureCallbacks() {
  CURL* handle = handle_.get();
  RouteTransferCallbacks(handle, *this);
  curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &OpenSocketCallback);
  curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, &PrereqCallback);
  curl_easy_setopt(handle, CURLOPT_PREREQDATA, this);
}

bool CurlHttpClient::Finish(CURLcode result, const std::string& method, const std::string& url) {
  // libcurl refuses an announced length over the limit itself; a body that
  // grows past it unannounced is stopped by the write callback.
  const bool too_large = body_too_large_ || result == CURLE_FILESIZE_EXCEEDED;
  if (too_large) {
    pending_.clear();
    document_.Clear();
  }
  Commit(true);
  document_.Seek(0);
  // The connection is gone: closed by the owner, or dead under a refused
  // resend, whose unfinished retry libcurl would carry into the next
  // transfer on this handle. The next request starts on a fresh handle.
  if (closed_by_owner_ || resend_refused_) handle_.reset();
  if (callback_error_) std::rethrow_exception(callback_error_);
  // A resend is only wanted when a reused connection died before any answer.
  if (resend_refused_) return SocketFailure(kSocketConnectionReset, SocketErrorText(kSocketConnectionReset));
  if (closed_by_owner_ && (result != CURLE_OK || !BodyComplete())) {
    return SocketFailure(kSocketConnectionAborted, SocketErrorText(kSocketConnectionAborted));
  }
  if (too_large) throw EResponseTooLarge(url, limits_.max_body_bytes);
  if (stalled_) return SocketFailure(kSocketTimedOut, SocketErrorText(kSocketTimedOut));
  if (result != CURLE_OK) return TransferFailed(result, url);
  if (BodyEndedByClose(method)) {
    return SocketFailure(kSocketConnectionReset, SocketErrorText(kSocketConnectionReset));
  }
  return true;
}

bool CurlHttpClient::TransferFailed(CURLcode result, const std::string& url) {
  long os_errno = 0;
  if (handle_) curl_easy_getinfo(handle_.get(), CURLINFO_OS_ERRNO, &os_errno);
  const TransferFailure failure = TranslateCurlFailure(result, os_errno, error_text_);
  if (failure.kind == TransferFailure::Kind::kTls) return SocketFailure(failure.code, TlsFailureText(result, url));
  return SocketFailure(failure.code, failure.description);
}

bool CurlHttpClient::BodyComplete() const {
  if (!response_.headers_complete) return false;
  if (response_.chunked) return true;
  return response_.content_length && received_ == *response_.content_length;
}

bool CurlHttpClient::BodyEndedByClose(const std::string& method) const {
  const long status = response_.status;
  if (UpperAscii(method) == "HEAD" || status == 204 || status == 304 || status < 200) return false;
  return !response_.chunked && !response_.content_length;
}

bool CurlHttpClient::OverBodyLimit(std::size_t more) const {
  return limits_.max_body_bytes > 0 && received_ + static_cast<std::int64_t>(more) > limits_.max_body_bytes;
}

bool CurlHttpClient::SocketFailure(int code, const std::string& description) {
  Status(THookSocketReason::HR_Error, std::to_string(code) + "," + description);
  if (raise_except_) throw EHttpSocketError(code, description);
  return false;
}

std::string CurlHttpClient::TlsFailureText(CURLcode result, const std::string& url) const {
  long proxy_verification = 0;
  if (handle_) curl_easy_getinfo(handle_.get(), CURLINFO_PROXY_SSL_VERIFYRESULT, &proxy_verification);
  const bool at_proxy = proxy_verification != 0;
  const std::string peer = at_proxy ? "the proxy " + ProxyOption(proxy_host_, proxy_port_) : url;
  const std::string failed = "The secure connection to " + peer + " failed: ";
  if (result == CURLE_PEER_FAILED_VERIFICATION) {
    return failed + (at_proxy ? "the proxy's" : "the server's") + " certificate could not be verified (" +
           std::string(error_text_) + ").";
  }
  if (result == CURLE_SSL_CACERT_BADFILE && !ca_file_.empty()) {
    return failed + "the certificate authorities file \"" + ca_file_ + "\" could not be loaded.";
  }
  return failed + std::string(error_text_[0] ? error_text_ : curl_easy_strerror(result)) + ".";
}

void CurlHttpClient::CloseSocket() {
  if (in_transfer_) {
    // libcurl cannot be re-entered: end the connection under it, and let
    // the next callback stop the transfer. libcurl finds a connection
    // ended this way dead and never uses it again.
    closed_by_owner_ = true;
    if (active_socket_ != CURL_SOCKET_BAD) ShutdownSocket(active_socket_);
    for (curl_socket_t socket : connecting_sockets_) ShutdownSocket(socket);
  }
  // Between requests the connection stays in the cache, so that the next
  // request of the run is spared a connect (and a TLS handshake).
  ReleaseSockets();
  Status(THookSocketReason::HR_SocketClose, "");
}

void CurlHttpClient::ReleaseSockets() {
  for (curl_socket_t socket : open_sockets_) connections_.Release(socket);
  open_sockets_.clear();
}

void CurlHttpClient::SocketClosed(curl_socket_t socket) {
  connecting_sockets_.erase(socket);
  // The number may soon name another socket.
  if (socket == active_socket_) active_socket_ = CURL_SOCKET_BAD;
  // Only the close of a connection whose connect was reported is reported.
  if (open_sockets_.erase(socket) > 0) Guarded([&] { Status(THookSocketReason::HR_SocketClose, ""); });
}

void CurlHttpClient::OnHeaderLine(std::string_view raw) {
  stall_.Touch();
  // Reported before the line is taken in: the declared length shows only
  // once the body is being read.
  Monitor();
  const std::string_view line = TrimLine(raw);
  if (StartsWithIgnoringCase(line, "HTTP/")) {
    // Each response (an interim one included) brings its own headers.
    headers_.clear();
    response_ = Response{};
    response_.status = StatusCode(line);
    headers_.emplace_back(line);
  } else if (line.empty()) {
    if (response_.status >= 200) {
      response_.headers_complete = true;
      if (response_.content_length && !response_.chunked) download_size_ = *response_.content_length;
    }
  } else {
    headers_.emplace_back(line);
    if (StartsWithIgnoringCase(line, "content-length:")) {
      const std::string_view value = HeaderValue(line);
      std::int64_t length = 0;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
      if (error == std::errc() && end == value.data() + value.size()) response_.content_length = length;
    } else if (StartsWithIgnoringCase(line, "transfer-encoding:")) {
      response_.chunked = HeaderValue(line).find("chunked") != std::string_view::npos;
    }
  }
}

void CurlHttpClient::OnBody(std::string_view data) {
  stall_.Touch();
  received_ += static_cast<std::int64_t>(data.size());
  pending_.append(data);
  // As a socket read is reported before its block is stored.
  Monitor();
  Commit(false);
}

std::size_t CurlHttpClient::OnUpload(char* buffer, std::size_t capacity) {
  stall_.Touch();
  const std::size_t count = std::min(capacity, upload_.size() - upload_offset_);
  upload_.copy(buffer, count, upload_offset_);
  upload_offset_ += count;
  Monitor();
  return count;
}

void CurlHttpClient::Commit(bool everything) {
  std::size_t offset = 0;
  while (pending_.size() - offset >= kBodyBlock || (everything && offset < pending_.size())) {
    const std::string_view block =
        std::string_view(pending_).substr(offset, std::min(kBodyBlock, pending_.size() - offset));
    if (sink_) {
      sink_(block);
    } else {
      document_.Write(block);
    }
    stored_ += static_cast<std::int64_t>(block.size());
    offset += block.size();
  }
  pending_.erase(0, offset);
}

void CurlHttpClient::Status(THookSocketReason reason, const std::string& value) {
  if (on_status_) on_status_(reason, value);
}

void CurlHttpClient::Monitor() {
  if (on_monitor_) on_monitor_();
}

template <typename Action>
bool CurlHttpClient::Guarded(Action action) {
  if (callback_error_) return false;
  try {
    action();
    return true;
  } catch (...) {
    callback_error_ = std::current_exception();
    return false;
  }
}

bool CurlHttpClient::HeaderReceived(std::string_view line) {
  if (closed_by_owner_) return false;
  return Guarded([&] { OnHeaderLine(line); });
}

bool CurlHttpClient::BodyReceived(std::string_view data) {
  if (closed_by_owner_) return false;
  if (OverBodyLimit(data.size())) {
    body_too_large_ = true;
    return false;
  }
  return Guarded([&] { OnBody(data); });
}

std::size_t CurlHttpClient::ReadCallback(char* buffer, std::size_t size, std::size_t count, void* self) {
  auto* client = static_cast<CurlHttpClient*>(self);
  if (client->closed_by_owner_) return CURL_READFUNC_ABORT;
  std::size_t sent = 0;
  const bool ok = client->Guarded([&] { sent = client->OnUpload(buffer, size * count); });
  return ok ? sent : CURL_READFUNC_ABORT;
}

bool CurlHttpClient::ShouldContinue() {
  if (callback_error_) return false;
  // A body that is complete needs no further read: let it finish.
  if (closed_by_owner_) return BodyComplete();
  if (stall_.Expired()) {
    stalled_ = true;
    return false;
  }
  return true;
}

curl_socket_t CurlHttpClient::OpenSocketCallback(void* self, curlsocktype /*purpose*/,
                                                 curl_sockaddr* address) {
  auto* client = static_cast<CurlHttpClient*>(self);
  // libcurl 7.88 sends a request again on a fresh connection when a reused
  // one dies before any answer, and no option turns that off. Unless the
  // request may go out again, the server may have acted on the first copy:
  // the connection that would carry the second copy is refused, and the
  // transfer fails as the dead one did.
  if (client->request_sent_ && !client->resend_allowed_) {
    client->resend_refused_ = true;
    return CURL_SOCKET_BAD;
  }
  const curl_socket_t socket = OpenSocket(address->family, address->socktype, address->protocol);
  if (socket == CURL_SOCKET_BAD) return socket;
  client->connecting_sockets_.insert(socket);
  client->connections_.Hold(socket, *client);
  return socket;
}

int CurlHttpClient::PrereqCallback(void* self, char* primary_ip, char* local_ip, int primary_port,
                                   int local_port) {
  auto* client = static_cast<CurlHttpClient*>(self);
  client->stall_.Touch();
  client->request_sent_ = true;
  client->active_socket_ = client->connections_.SocketBetween(local_ip, local_port, primary_ip, primary_port);
  const bool reused = client->connecting_sockets_.empty();
  client->resend_allowed_ =
      reused && client->idempotent_ && !client->open_sockets_.contains(client->active_socket_);
  // A reused connection was reported by the client whose request made it.
  if (reused) return CURL_PREREQFUNC_OK;
  client->open_sockets_.insert(client->connecting_sockets_.begin(), client->connecting_sockets_.end());
  client->connecting_sockets_.clear();
  const std::string value = std::string(primary_ip) + ":" + std::to_string(primary_port);
  const bool ok = client->Guarded([&] { client->Status(THookSocketReason::HR_Connect, value); });
  return ok ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

}  // namespace qel::platform::curl
