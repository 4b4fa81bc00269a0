#pragma once

#include <memory>
#include <string>
#include <vector>

#include "testing/net/server_process.h"
#include "testing/net/temp_dir.h"

namespace qel::net {

struct NginxOptions {
  // Both set: an https listener too, with this PEM certificate and key.
  std::string certificate_file;
  std::string key_file;
};

// nginx serving the files of root() as static files on free ports of
// 127.0.0.1, with a configuration, logs and temporary folders of its own;
// stopped on destruction.
class NginxServer {
 public:
  // Raises std::runtime_error when nginx does not come up.
  explicit NginxServer(NginxOptions options = {});
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // The folder served, without a trailing "/".
  std::string root() const { return folder_.File("www"); }
  int http_port() const { return http_port_; }
  // 0 without https.
  int https_port() const { return https_port_; }
  // "http://127.0.0.1:<port>" + path
  std::string HttpUrl(const std::string& path) const;
  // "https://127.0.0.1:<port>" + path
  std::string HttpsUrl(const std::string& path) const;
  // The requests served so far, in order, one line each: nginx's serial
  // number of the connection that carried it, a blank, and the request
  // line ("12 GET /x HTTP/1.1").
  std::vector<std::string> Requests() const;
  // How many connections carried those requests.
  std::size_t ConnectionCount() const;
  // nginx's error log so far.
  std::string ErrorLog() const;

 private:
  void WriteConfig(const NginxOptions& options);

  TempDir folder_;
  int http_port_ = 0;
  int https_port_ = 0;
  std::unique_ptr<ServerProcess> process_;
};

}  // namespace qel::net
