/*
 * Fetches one URL on its own easy handle, driven through a multi handle so the caller can pull the
 * body a piece at a time. The constructor sets up the transfer and pumps it until the final
 * response's headers have arrived or it has ended. Read pumps only while no unread bytes are
 * buffered. The receiver hooks fill the state that Pump, Read and AnnouncedLength consult: the
 * status, length and redirect flag of each response, the body buffer, and the stall watch that
 * ShouldContinue checks.
 */
#include "platform/curl/curl_url_fetch.h"

#include <charconv>
#include <limits>
#include <string_view>

namespace qel::platform::curl {
namespace {

// Past this many redirects libcurl ends the transfer with an error. Open's loop then stops on
// done_ with no final headers.
constexpr long kMaxRedirects = 10;

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

std::optional<std::int64_t> ContentLength(std::string_view line) {
  // Called only for lines starting with "content-length:", so the colon is always found.
  std::string_view value = line.substr(line.find(':') + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
    value.remove_suffix(1);
  }
  std::int64_t length = 0;
  // The value must be digits up to its end. An empty value, "12, 12" or an overflowing number
  // gives nullopt; a leading '-' parses, and AnnouncedLength reports such a value as 0.
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return length;
}

}  // namespace

CurlUrlFetch::CurlUrlFetch(const UrlFetchRequest& request, int timeout_ms, const std::string& ca_file)
    : ca_file_(ca_file), timeout_ms_(timeout_ms), stall_(timeout_ms) {
  // An exception while opening leaves the fetch finished and failed instead of escaping the
  // constructor.
  try {
    Open(request);
  } catch (...) {
    failed_ = true;
    done_ = true;
  }
}

CurlUrlFetch::~CurlUrlFetch() {
  // Only a handle that was actually added to the multi handle is removed from it.
  if (attached_) curl_multi_remove_handle(multi_.get(), easy_.get());
}

void CurlUrlFetch::Open(const UrlFetchRequest& request) {
  easy_ = NewEasyHandle();
  multi_.reset(curl_multi_init());
  if (!multi_) {
    failed_ = done_ = true;
    return;
  }
  CURL* handle = easy_.get();
  ApplyCommonOptions(handle, ProxyOption(request.proxy_host, request.proxy_port), timeout_ms_, ca_file_);
  // The request's bypass list replaces the empty NOPROXY that ApplyCommonOptions set.
  curl_easy_setopt(handle, CURLOPT_NOPROXY, request.proxy_bypass.c_str());
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  if (!request.user_agent.empty()) curl_easy_setopt(handle, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Always from the origin server, never from a cache on the way.
  AppendHeader(headers_, "Pragma: no-cache");
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers_.get());
  RouteTransferCallbacks(handle, *this);
  if (curl_multi_add_handle(multi_.get(), handle) != CURLM_OK) {
    failed_ = done_ = true;
    return;
  }
  attached_ = true;
  // Opening means having the final response's headers (or a failure).
  while (!final_headers_ && Pump()) {
  }
}

bool CurlUrlFetch::Pump() {
  if (done_) return false;
  int running = 0;
  // Each call runs the transfer as far as it can go without blocking.
  if (curl_multi_perform(multi_.get(), &running) != CURLM_OK) {
    failed_ = done_ = true;
    return false;
  }
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
    if (message->msg == CURLMSG_DONE) {
      done_ = true;
      // Any result but CURLE_OK fails the fetch, including a stall abort from ShouldContinue.
      failed_ = message->data.result != CURLE_OK;
    }
  }
  if (done_) return false;
  // Waits up to 100 ms for socket activity, so the loops around Pump do not spin.
  curl_multi_poll(multi_.get(), nullptr, 0, 100, nullptr);
  return true;
}

std::uint32_t CurlUrlFetch::AnnouncedLength() {
  // 0 means no known length: before the final headers, without Content-Length, negative, or too
  // large for 32 bits.
  if (!final_headers_ || !length_ || *length_ < 0) return 0;
  if (*length_ > std::numeric_limits<std::uint32_t>::max()) return 0;
  return static_cast<std::uint32_t>(*length_);
}

std::string CurlUrlFetch::Read(std::size_t max_bytes) {
  // Bytes that arrived before a failure are still handed out.
  while (buffer_offset_ == buffer_.size() && Pump()) {
  }
  // substr clamps to what is buffered. An empty result means the transfer ended with nothing
  // unread.
  const std::string part = buffer_.substr(buffer_offset_, max_bytes);
  buffer_offset_ += part.size();
  // Resetting once everything has been handed out keeps the buffer from holding bytes already
  // read.
  if (buffer_offset_ == buffer_.size()) {
    buffer_.clear();
    buffer_offset_ = 0;
  }
  return part;
}

bool CurlUrlFetch::HeaderReceived(std::string_view line) {
  stall_.Touch();
  // Each status line begins a new response (after an interim answer or a followed redirect), so
  // the previous response's status, length and redirect flag are cleared.
  if (StartsWithIgnoringCase(line, "HTTP/")) {
    status_ = 0;
    length_.reset();
    redirected_ = false;
    const std::size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      const std::string_view rest = line.substr(space + 1);
      // status_ stays 0 when no number follows the space, and 0 never counts as final.
      std::from_chars(rest.data(), rest.data() + rest.size(), status_);
    }
  } else if (StartsWithIgnoringCase(line, "content-length:")) {
    length_ = ContentLength(line);
  } else if (StartsWithIgnoringCase(line, "location:")) {
    // A Location header marks a 3xx as the redirect libcurl follows: a 302 with Location is not
    // final, while a 200 with Location still is.
    redirected_ = status_ >= 300 && status_ < 400;
  } else if (line == "\r\n" || line == "\n") {
    // Interim answers and redirects that will be followed are not final.
    final_headers_ = status_ >= 200 && !redirected_;
  }
  return true;
}

bool CurlUrlFetch::BodyReceived(std::string_view data) {
  stall_.Touch();
  buffer_.append(data);
  return true;
}

// Once nothing has moved for longer than the time-out, this returns false. libcurl then ends the
// transfer, and Pump marks it failed.
bool CurlUrlFetch::ShouldContinue() { return !stall_.Expired(); }

}  // namespace qel::platform::curl
