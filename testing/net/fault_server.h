#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qel::net {

// A raw-socket server on a free port of 127.0.0.1 that answers every
// connection with scripted bytes and then ends it in a scripted way: for
// the faults a well-behaved HTTP server never shows. Connections are served
// one after the other.
class FaultServer {
 public:
  enum class Ending {
    kClose,  // orderly close after the bytes
    kReset,  // abortive close (RST) after the bytes
    kStall,  // keeps the connection open, silent, until the client leaves
    // More body bytes (the BodyByte pattern, counted from 0) until the
    // client leaves: one after each pause of drip_interval_ms, or without
    // end as fast as the client takes them. For a client that never
    // leaves, the connection is closed after 64 MiB or 30 seconds.
    kDrip,
    kEndless,
  };
  struct Script {
    std::string bytes;
    Ending ending = Ending::kClose;
    int drip_interval_ms = 0;
    // Set: `bytes` is a file served as a static server serves it, with
    // this ETag: a "Range: bytes=<n>-" request whose If-Range names the
    // ETag gets 206 and the rest from n, any other request 200 and all.
    std::optional<std::string> etag = std::nullopt;
  };

  // An answer of declared length `declared` of which only `sent` bytes of
  // body come before the ending.
  static Script CutBody(std::size_t declared, std::size_t sent, Ending ending);
  // A complete answer whose body's end is marked only by the close.
  static Script BodyUntilClose(const std::string& body);
  static Script Chunked(const std::string& body, std::size_t chunk_size);
  static Script Status(int code, const std::string& reason, const std::string& body);
  // A static server's answer with ranges (see Script::etag).
  static Script Ranged(const std::string& body, const std::string& etag);
  // Headers sent, then nothing.
  static Script StallAfterHeaders(std::size_t declared);
  // Headers without a declared length, then one body byte every
  // `interval_ms`.
  static Script Drip(int interval_ms);
  // Headers declaring `declared` bytes (none: the end is marked by the
  // close), then a body that never ends.
  static Script Endless(std::optional<std::uint64_t> declared);

  FaultServer();
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  void SetScript(Script script);
  // Answers the requests for `path` (as the request line names it) with
  // `script`, and the others with the general one.
  void SetScript(const std::string& path, Script script);
  // Answers the k-th request for `path` with the k-th script, and every
  // request after the last with the last.
  void SetScripts(const std::string& path, std::vector<Script> in_turn);
  int port() const { return port_; }
  std::string Url(const std::string& path) const;
  // The requests received (head and body), in order.
  std::vector<std::string> requests() const;

  // The body byte at `index` in the scripted answers: a pattern that shows
  // truncation and misplacement.
  static char BodyByte(std::size_t index);

 private:
  void Serve();
  void Answer(int connection);
  bool WaitReadable(int connection);
  void SendBodyUntilClientLeaves(int connection, const Script& script);
  // Waits up to `timeout_ms` (-1: no limit) for room to send; false once
  // the client has left or the server stops.
  bool WaitToSend(int connection, int timeout_ms);

  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  Script script_;
  std::map<std::string, Script> scripts_by_path_;
  std::map<std::string, std::vector<Script>> turns_by_path_;
  std::map<std::string, std::size_t> requests_by_path_;
  std::vector<std::string> requests_;
};

}  // namespace qel::net
