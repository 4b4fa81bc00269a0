/*
 * Plays scripted HTTP exchanges in memory. FakeHttpClient::HTTPMethod records each request on the
 * shared factory and takes its answer from FakeHttpClientFactory::Answer. It then goes through
 * connect, send, headers and body reads, firing the status and monitor hooks where the real client
 * would. Body bytes collect in pending_ and leave through Store, either to the sink or to
 * Document. Socket failures go through Fail, which keeps what was read, drops the connection,
 * reports HR_Error and returns false or throws. FakeUrlFetch serves plain fetches from their own
 * per-URL script and counts itself open on the factory while it lives.
 */
#include "testing/fakes/fake_http_client.h"

#include <algorithm>

namespace qel::testing {
namespace {

// Size of each block handed to Store while the body is read; a remainder below it is stored once,
// at the end.
constexpr std::size_t kBodyBlock = 65536;

// ASCII-only uppercasing of the method, so "get" goes out as "GET"; all other bytes pass through
// unchanged.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return text;
}

// "host:port" of a URL, with the scheme's default port.
std::string Endpoint(const std::string& url) {
  // Without "://" the whole URL is taken as the host part.
  const std::size_t scheme_end = url.find("://");
  const bool https = url.compare(0, 8, "https://") == 0;
  std::string rest = scheme_end == std::string::npos ? url : url.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find('/'));
  if (rest.find(':') != std::string::npos) return rest;
  return rest + (https ? ":443" : ":80");
}

}  // namespace

FakeHttpResponse FakeHttpResponse::Ok(std::string body) {
  FakeHttpResponse response;
  response.body = std::move(body);
  return response;
}

FakeHttpResponse FakeHttpResponse::Status(int code, const std::string& reason, std::string body) {
  FakeHttpResponse response;
  response.status_line = "HTTP/1.1 " + std::to_string(code) + " " + reason;
  response.body = std::move(body);
  return response;
}

FakeHttpResponse FakeHttpResponse::Failing(int code, const std::string& description) {
  FakeHttpResponse response;
  // Fails at connect, before any byte is sent or read.
  response.failure = FakeSocketFailure{code, description, true, 0};
  return response;
}

FakeHttpResponse FakeHttpResponse::TimedOut() {
  return Failing(platform::kSocketTimedOut, "Connection timed out");
}

FakeHttpClient::FakeHttpClient(FakeHttpClientFactory& factory, int timeout_ms)
    : factory_(factory), timeout_ms_(timeout_ms) {}

void FakeHttpClient::Clear() {
  document_.Clear();
  headers_.clear();
  mime_type_ = "text/html";
}

bool FakeHttpClient::HTTPMethod(const std::string& method, const std::string& url) {
  // Sets in_request_ for the whole call and clears it on every exit, throws included, so a
  // CloseSocket from a hook knows a request is running.
  struct InRequest {
    bool& flag;
    explicit InRequest(bool& f) : flag(f) { flag = true; }
    ~InRequest() { flag = false; }
  } in_request(in_request_);
  // Snapshot of the settings at send time; the request body is the current Document content.
  FakeHttpRequest request{Upper(method), url,         document_.Bytes(), mime_type_, user_agent_,
                          proxy_host_,   proxy_port_, protocol_,         keep_alive_, timeout_ms_, {},
                          limits_};
  // Only lines containing a colon go out as request headers; others are dropped.
  for (const std::string& line : headers_) {
    if (line.find(':') != std::string::npos) request.request_headers.push_back(line);
  }
  // Recorded before the answer is chosen, so refused requests appear in requests() too.
  factory_.requests_.push_back(request);
  const FakeHttpResponse response = factory_.Answer(request);
  // Document and Headers are emptied after the snapshot so they can hold the response; the
  // per-request counters and the abort flag start fresh.
  document_.Clear();
  headers_.clear();
  download_size_ = 0;
  stored_ = 0;
  pending_.clear();
  closed_by_owner_ = false;

  // A connect failure reports no HR_Connect, and Fail drops any connection kept from an earlier
  // request.
  if (response.failure && response.failure->at_connect) {
    return Fail(response.failure->code, response.failure->description);
  }
  // Through a proxy the endpoint is the proxy itself, so requests to different hosts can share one
  // connection.
  const std::string endpoint = proxy_host_.empty() ? Endpoint(url) : proxy_host_ + ":" + proxy_port_;
  // Reconnects only when the endpoint changes, so a same-host request after a kept-alive one adds
  // nothing to connects().
  if (connected_to_ != endpoint) {
    if (!connected_to_.empty()) Disconnect();
    Connect(endpoint);
  }
  // One monitor call per read_size block of the request body: 40000 bytes at 16384 give three
  // calls, and an empty body gives none.
  for (std::size_t sent = 0; sent < request.body.size(); sent += response.read_size) {
    Monitor();
    if (closed_by_owner_) return Fail(platform::kSocketConnectionAborted, "Software caused connection abort");
  }
  headers_.push_back(response.status_line);
  headers_.insert(headers_.end(), response.headers.begin(), response.headers.end());
  // Only the length line implied by the script's Length is added; kUntilClose adds none.
  if (response.length == FakeHttpResponse::Length::kDeclared) {
    headers_.push_back("Content-Length: " + std::to_string(response.body.size()));
  } else if (response.length == FakeHttpResponse::Length::kChunked) {
    headers_.push_back("Transfer-Encoding: chunked");
  }
  // Monitor fires once for the header read; a close from that hook fails the request before any
  // body is stored.
  Monitor();
  if (closed_by_owner_) return Fail(platform::kSocketConnectionAborted, "Software caused connection abort");
  // DownloadSize stays 0 for chunked and until-close bodies.
  if (response.length == FakeHttpResponse::Length::kDeclared) {
    download_size_ = static_cast<std::int64_t>(response.body.size());
  }
  // The whole scripted body is checked at once, so a body over the limit is refused before any
  // byte is stored, and a limit of 0 or less means none. The check throws whatever RaiseExcept is
  // set to, and reports no HR_Error.
  if (limits_.max_body_bytes > 0 && static_cast<std::int64_t>(response.body.size()) > limits_.max_body_bytes) {
    Disconnect();
    throw platform::EResponseTooLarge(url, limits_.max_body_bytes);
  }
  return ReadBody(response);
}

bool FakeHttpClient::ReadBody(const FakeHttpResponse& response) {
  // Without a scripted failure, fail_at lies past the body's end and is never reached. A connect
  // failure already returned, so a failure here counts after_body_bytes.
  const std::size_t fail_at = response.failure ? response.failure->after_body_bytes : response.body.size() + 1;
  std::size_t offset = 0;
  while (offset < response.body.size()) {
    if (closed_by_owner_) return Fail(platform::kSocketConnectionAborted, "Software caused connection abort");
    // For example, with a body of 100000, read_size 16384 and after_body_bytes 20000, the reads
    // are 16384 and 3616, and the failure follows at offset 20000.
    if (offset >= fail_at) return Fail(response.failure->code, response.failure->description);
    const std::size_t count = std::min({response.read_size, response.body.size() - offset, fail_at - offset});
    pending_.append(response.body, offset, count);
    offset += count;
    // A read is reported before its block is stored.
    Monitor();
    // Full blocks are stored as soon as pending_ holds them, so four reads of 16384 send out one
    // 65536 block.
    while (pending_.size() >= kBodyBlock) {
      Store(std::string_view(pending_).substr(0, kBodyBlock));
      pending_.erase(0, kBodyBlock);
    }
  }
  // A failure placed exactly at the body's end still fails here, after the loop.
  if (offset >= fail_at) return Fail(response.failure->code, response.failure->description);
  Store(pending_);
  pending_.clear();
  // Rewinds Document so the caller reads the response from its start.
  document_.Seek(0);
  // An until-close body is complete but still ends in a reset, and Fail drops the connection.
  if (response.length == FakeHttpResponse::Length::kUntilClose) {
    return Fail(platform::kSocketConnectionReset, "Connection reset by peer");
  }
  // Without keep-alive the connection closes after each success, so the next request connects
  // again.
  if (!keep_alive_) Disconnect();
  return true;
}

// stored_ counts only bytes actually stored and feeds ReceivedBodySize; a sink takes the bytes in
// place of Document.
void FakeHttpClient::Store(std::string_view block) {
  if (block.empty()) return;
  if (sink_) {
    sink_(block);
  } else {
    document_.Write(block);
  }
  stored_ += static_cast<std::int64_t>(block.size());
}

// Keeps bytes read before the failure by storing pending_ and rewinding Document. HR_Error carries
// "code,description"; with RaiseExcept set it then throws EHttpSocketError instead of returning
// false.
bool FakeHttpClient::Fail(int code, const std::string& description) {
  Store(pending_);
  pending_.clear();
  document_.Seek(0);
  if (!connected_to_.empty()) Disconnect();
  Status(platform::THookSocketReason::HR_Error, std::to_string(code) + "," + description);
  if (raise_except_) throw platform::EHttpSocketError(code, description);
  return false;
}

void FakeHttpClient::Connect(const std::string& endpoint) {
  // connects_ counts every opened connection, reconnects included.
  ++connects_;
  connected_to_ = endpoint;
  Status(platform::THookSocketReason::HR_Connect, endpoint);
}

void FakeHttpClient::CloseSocket() {
  // During a request only a flag is set; the next check in HTTPMethod or ReadBody turns it into a
  // 10053 failure.
  if (in_request_) {
    closed_by_owner_ = true;
    Disconnect();
    return;
  }
  // Between requests the connection stays for the next request, as the
  // real client keeps it; the close is reported all the same.
  Status(platform::THookSocketReason::HR_SocketClose, "");
}

void FakeHttpClient::Disconnect() {
  // Clearing connected_to_ makes the next request connect again.
  connected_to_.clear();
  Status(platform::THookSocketReason::HR_SocketClose, "");
}

void FakeHttpClient::Status(platform::THookSocketReason reason, const std::string& value) {
  if (on_status_) on_status_(reason, value);
}

void FakeHttpClient::Monitor() {
  if (on_monitor_) on_monitor_();
}

// Counts itself in open_fetches_ from construction to destruction, so a test can see fetches that
// were never released.
class FakeUrlFetch : public platform::UrlFetch {
 public:
  FakeUrlFetch(FakeHttpClientFactory& factory, FakeFetchResponse response)
      : factory_(factory), response_(std::move(response)) {
    ++factory_.open_fetches_;
  }
  ~FakeUrlFetch() override { --factory_.open_fetches_; }

  std::uint32_t AnnouncedLength() override { return response_.announced_length; }

  std::string Read(std::size_t max_bytes) override {
    // Reads stop at the smaller of the body size and fail_after_bytes, and an empty result marks
    // end and failure alike: with a 10-byte body failing after 4, Read(3) gives 3 bytes, then 1,
    // then nothing.
    const std::size_t end = std::min(response_.body.size(), response_.fail_after_bytes.value_or(response_.body.size()));
    if (offset_ >= end) return {};
    const std::string part = response_.body.substr(offset_, std::min(max_bytes, end - offset_));
    offset_ += part.size();
    return part;
  }

 private:
  FakeHttpClientFactory& factory_;
  FakeFetchResponse response_;
  std::size_t offset_ = 0;
};

std::unique_ptr<platform::HttpClient> FakeHttpClientFactory::Create() {
  ++clients_created_;
  // Each client starts with the factory's timeout as its Timeout.
  return std::make_unique<FakeHttpClient>(*this, timeout_ms_);
}

std::unique_ptr<platform::UrlFetch> FakeHttpClientFactory::OpenUrl(const platform::UrlFetchRequest& request) {
  fetches_.push_back(request);
  const auto found = fetches_by_url_.find(request.url);
  // An unscripted URL gets a default FakeFetchResponse: length 0 and an empty body.
  return std::make_unique<FakeUrlFetch>(*this, found == fetches_by_url_.end() ? FakeFetchResponse{} : found->second);
}

// A per-URL script is copied and answers every time; a queued answer is used once.
FakeHttpResponse FakeHttpClientFactory::Answer(const FakeHttpRequest& request) {
  const auto found = by_url_.find(request.url);
  if (found != by_url_.end()) return found->second;
  if (queue_.empty()) return FakeHttpResponse::Failing(platform::kSocketConnectionRefused, "Connection refused");
  FakeHttpResponse next = std::move(queue_.front());
  queue_.pop_front();
  return next;
}

}  // namespace qel::testing
