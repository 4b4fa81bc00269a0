#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qel::e2e {

// A small static file server on a free port of 127.0.0.1 that breaks the
// answers of chosen paths in ways a well-behaved server never does: the
// configuration comes through and the listed file fails half-way. Each
// connection carries one request and is served by a thread of its own.
class RoutedFaultServer {
 public:
  enum class Fault {
    kResetMidBody,  // the full length announced, half the body sent, then a reset (RST)
    kStallMidBody,  // the full length announced, half the body sent, then silence
  };

  // Serves the files under `root` ("/x/y" is `root`/x/y); 404 for others.
  // Raises std::runtime_error when it cannot listen.
  explicit RoutedFaultServer(std::string root);
  // Ends stalled connections and waits for every thread.
  ~RoutedFaultServer();
  RoutedFaultServer(const RoutedFaultServer&) = delete;
  RoutedFaultServer& operator=(const RoutedFaultServer&) = delete;

  void SetFault(const std::string& path, Fault fault);
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path
  std::string Url(const std::string& path) const;
  // "GET /path" for each request, in order of arrival.
  std::vector<std::string> Requests() const;

 private:
  void Accept();
  void Serve(int connection);
  void Answer(int connection, const std::string& path);
  void SendBroken(int connection, const std::string& body, Fault fault);
  void WaitForStopOrClose(int connection);

  std::string root_;
  int listener_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::map<std::string, Fault> faults_;
  std::vector<std::string> requests_;
};

}  // namespace qel::e2e
