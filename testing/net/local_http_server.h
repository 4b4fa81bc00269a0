#pragma once

#include <httplib.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qel::net {

// A request as the server received it.
struct ReceivedRequest {
  std::string method;
  std::string path;
  httplib::Headers headers;
  std::string body;

  std::string Header(const std::string& name) const;
};

// An in-process HTTP (or HTTPS) server on a free port of 127.0.0.1. Add the
// routes to routes() before Start(); every request is recorded.
class LocalHttpServer {
 public:
  // Plain http.
  LocalHttpServer();
  // https with the given PEM certificate and key.
  LocalHttpServer(const std::string& certificate_file, const std::string& key_file);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  httplib::Server& routes() { return *server_; }
  // Binds and serves in a thread of its own; returns once it listens.
  // Raises std::runtime_error when it cannot bind.
  void Start();
  void Stop();

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path (https for the https server).
  std::string Url(const std::string& path) const;
  std::vector<ReceivedRequest> requests() const;

 private:
  void Record(const httplib::Request& request);

  std::unique_ptr<httplib::Server> server_;
  bool https_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> requests_;
};

}  // namespace qel::net
