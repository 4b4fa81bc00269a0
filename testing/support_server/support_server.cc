#include "testing/support_server/support_server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/error.h"
#include "utils/text_utils.h"
#include "utils/url_encoding.h"

namespace qel::testing {
namespace {

constexpr char kAlertPath[] = "/scripts/qelisapi.dll/alert";
constexpr char kUploadPath[] = "/scripts/qelisapi.dll/runningupload";
constexpr char kReplyType[] = "text/plain";

// A malformed escape makes FormDecode throw; the raw text is kept instead, so a bad field is still
// recorded.
std::string DecodeOrKeep(const std::string& text) {
  try {
    return FormDecode(text);
  } catch (const Exception&) {
    return text;
  }
}

std::vector<std::pair<std::string, std::string>> ParseForm(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> fields;
  std::size_t start = 0;
  while (start < body.size()) {
    // Splits on '&', then on the first '='. "a=1&b" gives (a, 1) and (b, ""), and "a&&b" adds an
    // empty pair between them. An empty body or a trailing '&' adds nothing.
    const std::size_t end = std::min(body.find('&', start), body.size());
    const std::string field = body.substr(start, end - start);
    const std::size_t equals = std::min(field.find('='), field.size());
    fields.emplace_back(DecodeOrKeep(field.substr(0, equals)),
                        DecodeOrKeep(equals < field.size() ? field.substr(equals + 1) : std::string()));
    start = end + 1;
  }
  return fields;
}

ReceivedPost ToReceivedPost(const httplib::Request& request, const std::string& body) {
  ReceivedPost post;
  post.path = request.path;
  post.body = body;
  post.user_agent = request.get_header_value("User-Agent");
  post.content_type = request.get_header_value("Content-Type");
  post.fields = ParseForm(body);
  return post;
}

enum class BodyRead { kWhole, kTooLarge, kBroken };

// Reads the request's body into `body`. Past the limit the rest is still
// read but dropped, so that a client that is still sending gets the answer
// rather than a reset.
BodyRead ReadBody(const httplib::ContentReader& reader, std::string& body) {
  bool too_large = false;
  const bool read = reader([&](const char* data, std::size_t size) {
    // The chunk size is compared with the room left, which cannot underflow because body never
    // grows past the limit. Once set, too_large stays set. E.g. with 10 bytes of room, a 20-byte
    // chunk sets it.
    too_large = too_large || size > SupportServer::kMaxBodyBytes - body.size();
    if (!too_large) body.append(data, size);
    return true;
  });
  if (!read) return BodyRead::kBroken;
  return too_large ? BodyRead::kTooLarge : BodyRead::kWhole;
}

using BodyHandler = std::function<void(const httplib::Request&, const std::string&, httplib::Response&)>;

// The library reads a form body itself only up to a limit fixed when it was
// compiled (8 KiB), far too little for an alert that carries a run's log;
// a handler with a content reader gets the body however long it is.
httplib::Server::HandlerWithContentReader WithWholeBody(BodyHandler handler) {
  return [handler = std::move(handler)](const httplib::Request& request, httplib::Response& response,
                                        const httplib::ContentReader& reader) {
    std::string body;
    switch (ReadBody(reader, body)) {
      case BodyRead::kWhole:
        handler(request, body, response);
        return;
      case BodyRead::kTooLarge:
        response.status = 413;
        response.set_content(
            "The request body is larger than " + std::to_string(SupportServer::kMaxBodyBytes) + " bytes.\r\n",
            kReplyType);
        return;
      case BodyRead::kBroken:
        return;  // the library has set the status; the connection is lost
    }
  };
}

std::string WithLetterCaseSwapped(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

CryptoKey ForeignKey(const CryptoKey& key) {
  CryptoKey::Bytes bytes = key.bytes();
  // Inverting each byte gives a key that differs from the real one in every byte.
  for (auto& b : bytes) b = static_cast<std::uint8_t>(~b);
  return CryptoKey(bytes);
}

bool IsPeer(int fd, int local_port, int remote_port) {
  sockaddr_in local{};
  sockaddr_in remote{};
  socklen_t local_size = sizeof(local);
  socklen_t remote_size = sizeof(remote);
  // Fails for descriptors that are not sockets, since getsockname errors on them; both ports must
  // match, the local one on an IPv4 socket.
  return getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) == 0 &&
         getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remote_size) == 0 &&
         local.sin_family == AF_INET && ntohs(local.sin_port) == local_port &&
         ntohs(remote.sin_port) == remote_port;
}

// Sends a TCP reset on the connection a request came in on. The handler is
// not given its socket, so it is found by its two ports; disconnecting it
// with AF_UNSPEC aborts the connection (RST) while the descriptor stays
// valid for the server to close.
void ResetConnection(const httplib::Request& request) {
  // Every descriptor up to the open-file limit is tried, and the first one whose ports match is
  // reset.
  const long max_fd = sysconf(_SC_OPEN_MAX);
  for (int fd = 0; fd < max_fd; ++fd) {
    if (IsPeer(fd, request.local_port, request.remote_port)) {
      sockaddr unspecified{};
      unspecified.sa_family = AF_UNSPEC;
      connect(fd, &unspecified, sizeof(unspecified));
      return;
    }
  }
}

void OnlyReuseAddress(int sock) {
  int yes = 1;
  // This replaces the library's default socket setup and sets just SO_REUSEADDR, so a restarted
  // server can bind a port still in TIME_WAIT.
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

}  // namespace

std::string ReceivedPost::Field(const std::string& name) const {
  for (const auto& [field_name, value] : fields) {
    // The first field of that name wins; a missing field and an empty one both give an empty
    // string.
    if (field_name == name) return value;
  }
  return {};
}

SupportServer::SupportServer(SupportServerSecrets secrets, platform::Clock& clock)
    : secrets_(std::move(secrets)), clock_(clock) {}

SupportServer::~SupportServer() { Stop(); }

int SupportServer::Start(int port) {
  if (server_) throw std::runtime_error("The support server is already running.");
  server_ = std::make_unique<httplib::Server>();
  server_->set_socket_options(OnlyReuseAddress);
  server_->Post(kAlertPath, WithWholeBody(std::bind_front(&SupportServer::HandleAlert, this)));
  server_->Post(kUploadPath, WithWholeBody(std::bind_front(&SupportServer::HandleUpload, this)));
  // Port 0 asks for any free port; a fixed port that cannot be bound becomes -1. The check below
  // catches either failure.
  port_ = port == 0 ? server_->bind_to_any_port("127.0.0.1") : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (port_ <= 0) {
    server_.reset();
    port_ = 0;
    throw std::runtime_error("The support server cannot listen on 127.0.0.1:" + std::to_string(port) + ".");
  }
  {
    std::lock_guard lock(mutex_);
    // Cleared for a restart after Stop; otherwise Hold would return at once.
    stopping_ = false;
  }
  listener_thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return port_;
}

void SupportServer::Stop() {
  if (!server_) return;
  {
    std::lock_guard lock(mutex_);
    // Set and announced before the server stops, so a handler waiting in Hold returns now instead
    // of sleeping out its hold.
    stopping_ = true;
  }
  stopping_changed_.notify_all();
  server_->stop();
  listener_thread_.join();
  server_.reset();
}

std::string SupportServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

void SupportServer::SetFault(SupportServerFault fault) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
}

void SupportServer::SetNoAnswerHold(std::chrono::milliseconds hold) {
  std::lock_guard lock(mutex_);
  no_answer_hold_ = hold;
}

std::vector<ReceivedPost> SupportServer::Alerts() const {
  std::lock_guard lock(mutex_);
  return alerts_;
}

std::vector<ReceivedPost> SupportServer::Uploads() const {
  std::lock_guard lock(mutex_);
  return uploads_;
}

void SupportServer::SetListener(std::function<void(const ReceivedPost&)> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void SupportServer::Record(std::vector<ReceivedPost>& list, const ReceivedPost& post) {
  std::function<void(const ReceivedPost&)> listener;
  {
    std::lock_guard lock(mutex_);
    list.push_back(post);
    // The listener is copied under the lock and called after the lock is released, so a listener
    // may call Alerts or SetFault without blocking on mutex_.
    listener = listener_;
  }
  if (listener) listener(post);
}

void SupportServer::HandleAlert(const httplib::Request& request, const std::string& body,
                                httplib::Response& response) {
  ReceivedPost post = ToReceivedPost(request, body);
  SupportServerFault fault;
  {
    std::lock_guard lock(mutex_);
    // Fault and validity are read under one lock, so a SetFault made during the request cannot
    // change this reply partway.
    fault = fault_;
    try {
      // An alert is valid only when its "Valid" field decrypts under the shared key to the
      // validation value; a field that cannot be decrypted counts as invalid.
      post.valid = DecryptString(secrets_.key, post.Field("Valid")) == secrets_.validation_value;
    } catch (const Exception&) {
      post.valid = false;
    }
  }
  // Invalid alerts are recorded too, before the 403 goes out, so tests can see rejected posts.
  Record(alerts_, post);
  if (!post.valid) {
    response.status = 403;
    response.set_content("Invalid alert.\r\n", kReplyType);
    return;
  }
  // kNoAnswer first waits up to the hold time or until Stop, then resets like kResetConnection, so
  // the client sees silence followed by a reset.
  if (fault == SupportServerFault::kNoAnswer) Hold();
  if (fault == SupportServerFault::kNoAnswer || fault == SupportServerFault::kResetConnection) {
    ResetConnection(request);
    return;
  }
  response.set_content(AcknowledgementFor(fault), kReplyType);
}

void SupportServer::HandleUpload(const httplib::Request& request, const std::string& body,
                                 httplib::Response& response) {
  Record(uploads_, ToReceivedPost(request, body));
  response.set_content("Got It\r\n", kReplyType);
}

std::string SupportServer::AcknowledgementFor(SupportServerFault fault) {
  const std::string text = secrets_.ack_text + "\r\nAlert received.";
  std::lock_guard lock(mutex_);
  switch (fault) {
    case SupportServerFault::kEmptyBody:
      return {};
    case SupportServerFault::kWrongCase:
      // Correctly encrypted, but the ASCII letter case of the acknowledgement text is swapped, so
      // it decrypts yet does not match.
      return UrlEncode(EncryptString(secrets_.key, clock_, WithLetterCaseSwapped(secrets_.ack_text) +
                                                               "\r\nAlert received.")) + "\r\n";
    case SupportServerFault::kOtherKey:
      // Encrypted with the inverted key, so decrypting with the shared key does not give back the
      // text.
      return UrlEncode(EncryptString(ForeignKey(secrets_.key), clock_, text)) + "\r\n";
    case SupportServerFault::kUnencodedPlus:
      // Pad the text until its token holds exactly one "+": the lost "+"
      // then leaves a text that cannot be Base64.
      for (std::string padded = text; padded.size() < text.size() + 1000; padded += '.') {
        const std::string token = EncryptString(secrets_.key, clock_, padded);
        if (std::count(token.begin(), token.end(), '+') == 1) return ReplaceAll(UrlEncode(token), "%2B", "+") + "\r\n";
      }
      throw std::runtime_error("No token with a single \"+\" was found.");
    default:
      // Every other fault, including none, gets the acknowledgement encrypted with the shared key,
      // URL-encoded and ended by CRLF.
      return UrlEncode(EncryptString(secrets_.key, clock_, text)) + "\r\n";
  }
}

void SupportServer::Hold() {
  std::unique_lock lock(mutex_);
  // The predicate covers spurious wakeups and a Stop that came before the wait began; the lock is
  // released while waiting.
  stopping_changed_.wait_for(lock, no_answer_hold_, [this] { return stopping_; });
}

}  // namespace qel::testing
