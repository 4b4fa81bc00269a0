#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "alerts/alert_token.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace qel::platform {
class Clock;
}

namespace qel::testing {

// What the support server shares with the program: the alert key, the
// validation text inside every alert's `Valid` field, and the text that
// its acknowledgements carry.
struct SupportServerSecrets {
  CryptoKey key;
  std::string validation_value;
  std::string ack_text;
};

// How the alert handler misbehaves, to exercise the client's failure paths.
enum class SupportServerFault {
  kNone,             // a correct acknowledgement
  kNoAnswer,         // reads the request and never answers (client time-out)
  kEmptyBody,        // answers with an empty body
  kWrongCase,        // acknowledges with the ack text in the other letter case
  kOtherKey,         // acknowledges with a token made with another key
  kUnencodedPlus,    // sends a "+" of the token without percent-encoding it
  kResetConnection,  // resets the connection after reading the request
};

// One request as the server received it.
struct ReceivedPost {
  std::string path;
  std::string body;
  std::string user_agent;
  std::string content_type;
  // The body's fields in order, names and values form-decoded.
  std::vector<std::pair<std::string, std::string>> fields;
  // For alerts: the `Valid` field decrypted to the validation text.
  bool valid = false;

  // The value of the first field of that name; empty when there is none.
  std::string Field(const std::string& name) const;
};

// A reference support server on 127.0.0.1, for tests and the demo:
// POST /scripts/qelisapi.dll/alert validates the alert, records it and
// answers the form-encoded token of a text that contains the ack text;
// POST /scripts/qelisapi.dll/runningupload records the upload and answers
// "Got It". An alert whose `Valid` field does not decrypt to the validation
// text is recorded as invalid and answered with 403 and no token.
// A body of up to kMaxBodyBytes is taken whole, whatever its transfer form;
// a larger one is read to its end, answered with 413 and a text that names
// the limit, and not recorded.
// Requests are served on worker threads; every public method is safe to
// call from any thread. `clock` gives the tick counts of the tokens and
// must outlive the server.
class SupportServer {
 public:
  // An alert carries the whole log of its run, so its body can be long.
  static constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;

  SupportServer(SupportServerSecrets secrets, platform::Clock& clock);
  ~SupportServer();
  SupportServer(const SupportServer&) = delete;
  SupportServer& operator=(const SupportServer&) = delete;

  // Starts listening on 127.0.0.1:`port` (0 picks a free port) and returns
  // the port. Raises std::runtime_error when the port cannot be bound.
  int Start(int port = 0);
  // Stops listening, releases a held request, and waits for the workers.
  void Stop();

  int port() const { return port_; }
  // "http://127.0.0.1:<port>", the program's `SupportServerBaseURL`.
  std::string BaseUrl() const;

  void SetFault(SupportServerFault fault);
  // How long kNoAnswer holds a request at most (default 10 s); Stop ends
  // the hold at once.
  void SetNoAnswerHold(std::chrono::milliseconds hold);

  std::vector<ReceivedPost> Alerts() const;
  std::vector<ReceivedPost> Uploads() const;

  // Called on a worker thread after each request is recorded.
  void SetListener(std::function<void(const ReceivedPost&)> listener);

 private:
  void HandleAlert(const httplib::Request& request, const std::string& body, httplib::Response& response);
  void HandleUpload(const httplib::Request& request, const std::string& body, httplib::Response& response);
  std::string AcknowledgementFor(SupportServerFault fault);
  void Hold();
  void Record(std::vector<ReceivedPost>& list, const ReceivedPost& post);

  SupportServerSecrets secrets_;
  platform::Clock& clock_;
  std::unique_ptr<httplib::Server> server_;
  std::thread listener_thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable stopping_changed_;
  bool stopping_ = false;
  SupportServerFault fault_ = SupportServerFault::kNone;
  std::chrono::milliseconds no_answer_hold_{10000};
  std::vector<ReceivedPost> alerts_;
  std::vector<ReceivedPost> uploads_;
  std::function<void(const ReceivedPost&)> listener_;
};

}  // namespace qel::testing
