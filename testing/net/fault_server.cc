/*
 * Answers loopback HTTP connections one at a time on a single thread with scripted bytes and a
 * scripted ending. Serve accepts and Answer reads the head and declared body, records the request,
 * and then picks a Script under mutex_: the path's turn list first, then the path's own script,
 * then the general one. It sends that Script's bytes and carries out its Ending. The setters may
 * run on the test's thread while a connection is served, so they share mutex_. Every wait also
 * polls the wake pipe, and the destructor's single byte on it ends every wait and stops the
 * thread.
 */
#include "testing/net/fault_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "testing/net/socket_io.h"

namespace qel::net {
namespace {

// Starts the pattern at index 0, so a client can check each byte it receives against BodyByte.
std::string Body(std::size_t length) {
  std::string body(length, '\0');
  for (std::size_t i = 0; i < length; ++i) body[i] = FaultServer::BodyByte(i);
  return body;
}

// The target of the request line ("GET /x HTTP/1.1" gives "/x").
std::string RequestPath(const std::string& request) {
  // A line without a space gives "", and one without a second space gives the rest of the line.
  const std::size_t start = request.find(' ');
  if (start == std::string::npos) return "";
  const std::size_t end = request.find(' ', start + 1);
  return request.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

std::size_t DeclaredLength(const std::string& head) {
  // Matches after any newline in the text it is given. Answer passes the whole request read so
  // far, and a missing header gives 0.
  const std::string name = "\ncontent-length:";
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const std::size_t at = lower.find(name);
  if (at == std::string::npos) return 0;
  return static_cast<std::size_t>(std::strtoul(head.c_str() + at + name.size(), nullptr, 10));
}

// The value of the request header `name` (lower case, with its colon).
std::string RequestHeader(const std::string& request, const std::string& name) {
  std::string lower = request;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // Searched in the lowered copy and cut from the original, so "\r\nRange: bytes=100-\r\n" with
  // "range:" gives "bytes=100-". A missing header gives "".
  const std::size_t at = lower.find("\n" + name);
  if (at == std::string::npos) return "";
  std::size_t start = at + 1 + name.size();
  while (start < request.size() && request[start] == ' ') ++start;
  return request.substr(start, request.find('\r', start) - start);
}

// A static server's answer to `request` for the file `body` (see Script::etag).
std::string RangedAnswer(const std::string& request, const std::string& body, const std::string& etag) {
  const std::string range = RequestHeader(request, "range:");
  const std::string if_range = RequestHeader(request, "if-range:");
  // Only the start of the range is read, and the answer always runs to the end of the file. After
  // "bytes=" a value without digits gives 0.
  const std::size_t from = range.starts_with("bytes=") ? std::strtoul(range.c_str() + 6, nullptr, 10) : 0;
  // A 206 needs Range, an If-Range exactly equal to the ETag, and a start inside the body. A start
  // at or past the end falls back to 200 with everything.
  if (range.empty() || if_range != etag || from >= body.size()) {
    return "HTTP/1.1 200 OK\r\nETag: " + etag + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  }
  // "bytes=100-" on a 250-byte file gives "Content-Range: bytes 100-249/250" and 150 bytes.
  return "HTTP/1.1 206 Partial Content\r\nETag: " + etag + "\r\nContent-Range: bytes " + std::to_string(from) +
         "-" + std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) +
         "\r\nContent-Length: " + std::to_string(body.size() - from) + "\r\nConnection: close\r\n\r\n" +
         body.substr(from);
}

}  // namespace

// Repeats 'a' to 'z' by index modulo 26: index 27 gives 'b'.
char FaultServer::BodyByte(std::size_t index) { return static_cast<char>('a' + index % 26); }

FaultServer::Script FaultServer::CutBody(std::size_t declared, std::size_t sent, Ending ending) {
  // With `sent` below `declared` the body falls short of its declared length before the ending
  // runs.
  return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(declared) + "\r\n\r\n" + Body(sent), ending};
}

FaultServer::Script FaultServer::BodyUntilClose(const std::string& body) {
  return {"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body, Ending::kClose};
}

FaultServer::Script FaultServer::Chunked(const std::string& body, std::size_t chunk_size) {
  std::string bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (std::size_t at = 0; at < body.size(); at += chunk_size) {
    const std::string chunk = body.substr(at, chunk_size);
    char size[32];
    // Chunk sizes are written in hex. A 10-byte body in chunks of 4 gives chunks of 4, 4 and 2,
    // then the closing "0\r\n\r\n". An empty body gives only the closing chunk.
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    bytes += size + chunk + "\r\n";
  }
  bytes += "0\r\n\r\n";
  return {bytes, Ending::kClose};
}

FaultServer::Script FaultServer::Status(int code, const std::string& reason, const std::string& body) {
  return {"HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n" + body,
          Ending::kClose};
}

FaultServer::Script FaultServer::Ranged(const std::string& body, const std::string& etag) {
  // Here `bytes` holds the file, not an answer, and Answer builds the headers for each request
  // from it.
  Script script{body, Ending::kClose};
  script.etag = etag;
  return script;
}

FaultServer::Script FaultServer::StallAfterHeaders(std::size_t declared) {
  return CutBody(declared, 0, Ending::kStall);
}

FaultServer::Script FaultServer::Drip(int interval_ms) {
  // Only headers without a length: SendBodyUntilClientLeaves sends the body, and the close marks
  // its end.
  return {"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n", Ending::kDrip, interval_ms};
}

FaultServer::Script FaultServer::Endless(std::optional<std::uint64_t> declared) {
  const std::string length = declared ? "Content-Length: " + std::to_string(*declared) + "\r\n" : "";
  return {"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n" + length + "\r\n", Ending::kEndless};
}

FaultServer::FaultServer() {
  listener_ = ListenOnLoopback(port_, "the fault server");
  if (pipe(wake_) != 0) throw std::runtime_error("the fault server cannot make its stop pipe");
  // Started after the listener and the pipe exist, since Serve polls both.
  thread_ = std::thread([this] { Serve(); });
}

FaultServer::~FaultServer() {
  const char stop = 'x';
  (void)!write(wake_[1], &stop, 1);
  thread_.join();
  close(listener_);
  close(wake_[0]);
  close(wake_[1]);
}

void FaultServer::SetScript(Script script) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_ = std::move(script);
}

void FaultServer::SetScript(const std::string& path, Script script) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripts_by_path_[path] = std::move(script);
}

void FaultServer::SetScripts(const std::string& path, std::vector<Script> in_turn) {
  std::lock_guard<std::mutex> lock(mutex_);
  turns_by_path_[path] = std::move(in_turn);
}

std::string FaultServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> FaultServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void FaultServer::Serve() {
  // One connection is served to its end before the next accept, so a stalled or endless script
  // keeps later clients waiting.
  while (WaitReadable(listener_)) {
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    Answer(connection);
  }
}

// Waits for `fd` to be readable (or closed); false once the server stops.
bool FaultServer::WaitReadable(int fd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  while (poll(fds, 2, -1) < 0) {
  }
  // Returns true on a hangup or error of `fd` itself, so the caller's recv reports it.
  return (fds[1].revents & POLLIN) == 0;
}

void FaultServer::Answer(int connection) {
  std::string request;
  char buffer[4096];
  std::size_t head_end = std::string::npos;
  // Reads until the head is found and the request reaches head + 4 + declared length. A head
  // ending at 60 with Content-Length 10 needs 74 bytes. A stop or close leaves a partial request,
  // which is recorded and answered all the same.
  while (head_end == std::string::npos || request.size() < head_end + 4 + DeclaredLength(request)) {
    if (!WaitReadable(connection)) break;
    const ssize_t count = recv(connection, buffer, sizeof buffer, 0);
    if (count <= 0) break;
    request.append(buffer, static_cast<std::size_t>(count));
    head_end = request.find("\r\n\r\n");
  }
  Script script;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    const std::string path = RequestPath(request);
    const auto own = scripts_by_path_.find(path);
    script = own == scripts_by_path_.end() ? script_ : own->second;
    const auto turns = turns_by_path_.find(path);
    if (turns != turns_by_path_.end() && !turns->second.empty()) {
      // The per-path counter grows with each request and is clamped to the last script: with 3
      // scripts, the fifth request gets index 2. The counter is kept when SetScripts replaces the
      // list.
      script = turns->second[std::min(requests_by_path_[path]++, turns->second.size() - 1)];
    }
  }
  SendAll(connection, script.etag ? RangedAnswer(request, script.bytes, *script.etag) : script.bytes);
  if (script.ending == Ending::kReset) {
    ResetConnection(connection);
  } else if (script.ending == Ending::kDrip || script.ending == Ending::kEndless) {
    SendBodyUntilClientLeaves(connection, script);
  } else if (script.ending == Ending::kStall) {
    // Silent until the client gives up (its close makes the socket readable).
    while (WaitReadable(connection) && recv(connection, buffer, sizeof buffer, 0) > 0) {
    }
  }
  close(connection);
}

void FaultServer::SendBodyUntilClientLeaves(int connection, const Script& script) {
  // A client that fails to bound the answer fails its test with a cut body
  // rather than hanging it or filling the machine.
  constexpr std::size_t kMostBytes = std::size_t{64} << 20;
  constexpr auto kMostTime = std::chrono::seconds(30);
  const auto end = std::chrono::steady_clock::now() + kMostTime;
  const bool drip = script.ending == Ending::kDrip;
  // A drip sends one byte after each pause, and an endless body 16 KiB blocks as fast as the
  // socket takes them.
  const std::size_t block = drip ? 1 : 16384;
  for (std::size_t sent = 0; sent < kMostBytes && std::chrono::steady_clock::now() < end &&
                             WaitToSend(connection, drip ? script.drip_interval_ms : -1);) {
    std::string bytes(block, '\0');
    // Continues the pattern from `sent`, so after a partial send of 1000 bytes the next block
    // starts at index 1000 and the bytes stay in sequence.
    for (std::size_t i = 0; i < block; ++i) bytes[i] = BodyByte(sent + i);
    const ssize_t count = send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (count <= 0) return;
    sent += static_cast<std::size_t>(count);
  }
}

bool FaultServer::WaitToSend(int connection, int timeout_ms) {
  // A drip waits out its pause unless the client leaves first.
  const short want = timeout_ms < 0 ? (POLLIN | POLLOUT) : POLLIN;
  pollfd fds[2] = {{connection, want, 0}, {wake_[0], POLLIN, 0}};
  const int ready = poll(fds, 2, timeout_ms);
  // A poll error or the wake byte stops the sending.
  if (ready < 0 || (fds[1].revents & POLLIN) != 0) return false;
  if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) return false;
  if ((fds[0].revents & POLLIN) != 0) {
    // The request was read whole: anything readable now is the client's close.
    char buffer[256];
    // More client data keeps the connection going, while 0 (the close) or an error ends it.
    return recv(connection, buffer, sizeof buffer, 0) > 0;
  }
  return true;
}

}  // namespace qel::net
