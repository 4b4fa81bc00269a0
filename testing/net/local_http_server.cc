#include "testing/net/local_http_server.h"

#include <chrono>
#include <stdexcept>

namespace qel::net {

std::string ReceivedRequest::Header(const std::string& name) const {
  const auto found = headers.find(name);
  return found == headers.end() ? std::string() : found->second;
}

LocalHttpServer::LocalHttpServer() : server_(std::make_unique<httplib::Server>()), https_(false) {}

LocalHttpServer::LocalHttpServer(const std::string& certificate_file, const std::string& key_file)
    : server_(std::make_unique<httplib::SSLServer>(certificate_file.c_str(), key_file.c_str())), https_(true) {
  if (!server_->is_valid()) throw std::runtime_error("the https server cannot load its certificate");
}

LocalHttpServer::~LocalHttpServer() { Stop(); }

void LocalHttpServer::Start() {
  // Recorded after its handler ran (the body has been read then) and
  // before the answer goes out, so a client never sees an answer first.
  server_->set_post_routing_handler([this](const httplib::Request& request, httplib::Response&) { Record(request); });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the test server cannot bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() is lost on a server that has not started running.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LocalHttpServer::Stop() {
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

std::string LocalHttpServer::Url(const std::string& path) const {
  return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<ReceivedRequest> LocalHttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void LocalHttpServer::Record(const httplib::Request& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back({request.method, request.path, request.headers, request.body});
}

}  // namespace qel::net
