#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "testing/net/relay_front.h"

namespace qel::net {

// A plain TCP front on a free port of 127.0.0.1 for an HTTP server of this
// machine (nginx): every connection's bytes go on, both ways, over a
// connection of its own to the backend, except that the answers to the
// requests for one path are cut as scripted: the k-th such request's
// answer ends after the k-th count of bytes (head included), by a reset, a
// close, or silence. Requests beyond the script pass whole. Each connection
// is served by a thread of its own. The process must ignore SIGPIPE.
class CuttingRelay {
 public:
  enum class Ending {
    kReset,  // abortive close (RST)
    kClose,  // orderly close
    kStall,  // nothing more, the connection held open until the client leaves
  };
  struct Cut {
    std::uint64_t after_bytes = 0;
    Ending ending = Ending::kReset;
  };

  // Raises std::runtime_error when it cannot listen. Destruction ends
  // every connection and waits for its thread.
  CuttingRelay(int backend_port, std::string path, std::vector<Cut> cuts);
  CuttingRelay(const CuttingRelay&) = delete;
  CuttingRelay& operator=(const CuttingRelay&) = delete;

  int port() const { return front_.port(); }
  // "http://127.0.0.1:<port>" + path
  std::string Url(const std::string& path) const;
  // Bytes sent to clients in answer to the requests for the path.
  std::uint64_t BytesSentForPath() const;
  // The requests for the path seen so far, as their head's text.
  std::vector<std::string> PathRequests() const;

 private:
  void Serve(int client, int stop);
  // Relays until either side ends, `stop` is readable or a cut falls.
  void Relay(int client, int backend, int stop);
  // Takes the complete request heads (GETs: no bodies) out of `pending`
  // and says, for the newest, whether it asks for the path and how its
  // answer is cut. False when no head was complete.
  bool NoteRequests(std::string& pending, bool& for_path, Cut& cut);

  const int backend_port_;
  const std::string request_line_;
  mutable std::mutex mutex_;
  std::deque<Cut> cuts_;
  std::uint64_t sent_for_path_ = 0;
  std::vector<std::string> path_requests_;
  RelayFront front_;
};

}  // namespace qel::net
