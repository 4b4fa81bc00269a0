#pragma once

#include <mutex>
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
  };
  struct Script {
    std::string bytes;
    Ending ending = Ending::kClose;
  };

  // An answer of declared length `declared` of which only `sent` bytes of
  // body come before the ending.
  static Script CutBody(std::size_t declared, std::size_t sent, Ending ending);
  // A complete answer whose body's end is marked only by the close.
  static Script BodyUntilClose(const std::string& body);
  static Script Chunked(const std::string& body, std::size_t chunk_size);
  static Script Status(int code, const std::string& reason, const std::string& body);
  // Headers sent, then nothing.
  static Script StallAfterHeaders(std::size_t declared);

  FaultServer();
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  void SetScript(Script script);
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

  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  Script script_;
  std::vector<std::string> requests_;
};

}  // namespace qel::net
