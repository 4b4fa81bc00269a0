#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "testing/net/server_process.h"
#include "testing/net/temp_dir.h"

namespace qel::bench {

// nginx serving root() on a free port of 127.0.0.1 at most
// `bytes_per_second` per connection (limit_rate), as a distant update
// server would; stopped on destruction.
class LimitedNginx {
 public:
  // Raises std::runtime_error when nginx does not come up.
  explicit LimitedNginx(std::int64_t bytes_per_second);

  std::string root() const { return folder_.File("www"); }
  int port() const { return port_; }
  // The body bytes nginx has sent so far, over every request.
  std::uint64_t BytesSent() const;

 private:
  net::TempDir folder_;
  int port_;
  std::unique_ptr<net::ServerProcess> process_;
};

}  // namespace qel::bench
