// The HttpClient contract on the curl client, against servers on
// 127.0.0.1, and on the fake that the logic's tests use.
#include "tests/platform/contracts/http_client_contract.h"

#include <cstdio>
#include <mutex>

#include "platform/curl/curl_http_client_factory.h"
#include "testing/fakes/fake_http_client.h"
#include "testing/net/fault_server.h"
#include "testing/net/local_http_server.h"
#include "testing/net/ports.h"

namespace qel::platform::contract {
namespace {

// Lowercases byte by byte through unsigned char, so tolower gets a valid argument. Header names
// are lowered so that lookups in SentRequest do not depend on the spelling each implementation
// sends.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The bytes of an answer in chunked coding, 5000 bytes a chunk.
std::string Chunked(const std::string& body) {
  // For example, a 12000-byte body gives chunks of 5000, 5000 and 2000 bytes, headed "1388",
  // "1388" and "7d0", then the "0" terminator and a blank line. An empty body gives only the
  // terminator.
  std::string bytes;
  for (std::size_t at = 0; at < body.size(); at += 5000) {
    const std::string chunk = body.substr(at, 5000);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    bytes += size + chunk + "\r\n";
  }
  return bytes + "0\r\n\r\n";
}

// Whole answers with a declared length come from a real HTTP server, which
// keeps connections for further requests; the others are scripted bytes of
// a raw-socket server, one connection per answer.
class CurlHttpClientUnderTest final : public HttpClientUnderTest {
 public:
  CurlHttpClientUnderTest() {
    // Any /answerN path, by GET or POST, answers from the Answer stored under it. The status is
    // the three digits after the first space of the status line, so "HTTP/1.1 404 Not Found" gives
    // 404.
    const auto answer = [this](const httplib::Request& request, httplib::Response& response) {
      // The handler may run while Serve adds entries, so both take mutex_.
      std::lock_guard<std::mutex> lock(mutex_);
      // at() throws for a path that was never served.
      const Answer& answer = declared_.at(request.path);
      response.status = std::stoi(answer.status_line.substr(answer.status_line.find(' ') + 1, 3));
      response.set_content(answer.body, "application/octet-stream");
    };
    server_.routes().Get(R"(/answer\d+)", answer);
    server_.routes().Post(R"(/answer\d+)", answer);
    server_.Start();
  }

  std::unique_ptr<HttpClient> Create() override { return factory_.Create(); }
  std::string Serve(const Answer& answer) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Each answer gets a fresh numbered path, so answers never overwrite one another.
    const std::string path = "/answer" + std::to_string(served_++);
    // Only a fault-free answer with a declared length goes to the real server; everything else is
    // scripted on the raw fault server.
    if (answer.fault == Answer::Fault::kNone && answer.framing == Answer::Framing::kDeclared) {
      declared_[path] = answer;
      return server_.Url(path);
    }
    faults_.SetScript(path, ScriptOf(answer));
    return faults_.Url(path);
  }
  std::string RefusedUrl() override { return "http://127.0.0.1:" + std::to_string(net::FreeLoopbackPort()) + "/x"; }
  SentRequest LastRequest() override {
    // Requests are read from server_ only; anything sent to the fault server is not seen here.
    const net::ReceivedRequest received = server_.requests().back();
    SentRequest request{received.method, received.body, {}};
    for (const auto& [name, value] : received.headers) request.headers[Lower(name)] = value;
    return request;
  }
  bool sends_on_a_wire() override { return true; }

 private:
  static net::FaultServer::Script ScriptOf(const Answer& answer) {
    using Ending = net::FaultServer::Ending;
    // The status line comes first, then the framing header, then a blank line. kUntilClose adds no
    // length header, so the body ends when the connection closes.
    std::string head = answer.status_line + "\r\n";
    std::string body = answer.body;
    switch (answer.framing) {
      case Answer::Framing::kDeclared:
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        break;
      case Answer::Framing::kChunked:
        head += "Transfer-Encoding: chunked\r\n";
        body = Chunked(body);
        break;
      case Answer::Framing::kUntilClose:
        break;
    }
    head += "\r\n";
    switch (answer.fault) {
      case Answer::Fault::kNone:
        // The mid-body faults send the head plus the first answer.sent bytes of the framed body
        // (for chunked answers, the chunk-coded bytes), then reset, close or stall. The no-answer
        // faults send nothing at all.
        return {head + body, Ending::kClose};
      case Answer::Fault::kResetMidBody:
        return {head + body.substr(0, answer.sent), Ending::kReset};
      case Answer::Fault::kClosedMidBody:
        return {head + body.substr(0, answer.sent), Ending::kClose};
      case Answer::Fault::kStallMidBody:
        return {head + body.substr(0, answer.sent), Ending::kStall};
      case Answer::Fault::kClosedWithoutAnswer:
        return {"", Ending::kClose};
      case Answer::Fault::kStallBeforeAnswer:
        return {"", Ending::kStall};
    }
    // This is reached only for a fault value outside the enum.
    return {};
  }

  CurlHttpClientFactory factory_{CurlHttpOptions{2000, {}}};
  net::LocalHttpServer server_;
  net::FaultServer faults_;
  std::mutex mutex_;
  std::map<std::string, Answer> declared_;
  // Counts served answers to number their paths; Serve changes it only under mutex_.
  int served_ = 0;
};

// The fake is told the socket error that each fault gives, as the real
// client reports it; the contract checks how the fake delivers it.
class FakeHttpClientUnderTest final : public HttpClientUnderTest {
 public:
  std::unique_ptr<HttpClient> Create() override { return factory_.Create(); }
  std::string Serve(const Answer& answer) override {
    // The URLs use a made-up host; the fake answers only the URLs registered with SetResponse.
    const std::string url = "http://fake.test:8080/answer" + std::to_string(served_++);
    factory_.SetResponse(url, ResponseOf(answer));
    return url;
  }
  // A URL without an answer is refused.
  std::string RefusedUrl() override { return "http://fake.test:8080/refused"; }
  // The fake records the settings a request went out with; the header
  // lines follow from them as the interface says.
  SentRequest LastRequest() override {
    const testing::FakeHttpRequest& recorded = factory_.requests().back();
    SentRequest request{recorded.method, recorded.body, {}};
    // Only a non-empty body yields content-type and content-length entries.
    if (!recorded.body.empty()) {
      request.headers["content-type"] = recorded.mime_type;
      request.headers["content-length"] = std::to_string(recorded.body.size());
    }
    if (!recorded.user_agent.empty()) request.headers["user-agent"] = recorded.user_agent;
    for (const std::string& line : recorded.request_headers) {
      // Each "Name: value" line is split at its first colon and the value's leading spaces are
      // skipped. For example, "X-A:   1" gives "x-a" mapped to "1", and nothing after the colon
      // gives an empty value.
      const std::size_t colon = line.find(':');
      const std::size_t value = line.find_first_not_of(' ', colon + 1);
      request.headers[Lower(line.substr(0, colon))] = value == std::string::npos ? "" : line.substr(value);
    }
    return request;
  }
  bool sends_on_a_wire() override { return false; }

 private:
  static testing::FakeHttpResponse ResponseOf(const Answer& answer) {
    using Length = testing::FakeHttpResponse::Length;
    testing::FakeHttpResponse response;
    response.status_line = answer.status_line;
    response.body = answer.body;
    switch (answer.framing) {
      case Answer::Framing::kDeclared:
        response.length = Length::kDeclared;
        break;
      case Answer::Framing::kChunked:
        response.length = Length::kChunked;
        break;
      case Answer::Framing::kUntilClose:
        response.length = Length::kUntilClose;
        break;
    }
    // A close mid-body is reported like a reset, and a stall like a timeout. Both carry
    // answer.sent as the byte count. The no-answer faults use 0 and set the third field to true.
    const testing::FakeSocketFailure reset{kSocketConnectionReset, "Connection reset by peer", false, answer.sent};
    const testing::FakeSocketFailure timed_out{kSocketTimedOut, "Connection timed out", false, answer.sent};
    switch (answer.fault) {
      case Answer::Fault::kNone:
        break;
      case Answer::Fault::kResetMidBody:
      case Answer::Fault::kClosedMidBody:
        response.failure = reset;
        break;
      case Answer::Fault::kStallMidBody:
        response.failure = timed_out;
        break;
      case Answer::Fault::kClosedWithoutAnswer:
        response.failure = testing::FakeSocketFailure{kSocketConnectionReset, "Connection reset by peer", true, 0};
        break;
      case Answer::Fault::kStallBeforeAnswer:
        response.failure = testing::FakeSocketFailure{kSocketTimedOut, "Connection timed out", true, 0};
        break;
    }
    return response;
  }

  testing::FakeHttpClientFactory factory_;
  int served_ = 0;
};

// Every contract suite runs on both implementations; the fault and answer suites combine each
// implementation with every case.
const HttpImplementation kImplementations[] = {
    {"Curl", [] { return std::make_unique<CurlHttpClientUnderTest>(); }},
    {"Fake", [] { return std::make_unique<FakeHttpClientUnderTest>(); }},
};

INSTANTIATE_TEST_SUITE_P(Implementations, HttpClientContractTest, ::testing::ValuesIn(kImplementations),
                         HttpImplementationName);
INSTANTIATE_TEST_SUITE_P(Faults, HttpClientFaultContractTest,
                         ::testing::Combine(::testing::ValuesIn(kImplementations), ::testing::ValuesIn(FaultCases())),
                         FaultCaseName);
INSTANTIATE_TEST_SUITE_P(Answers, HttpClientAnswerContractTest,
                         ::testing::Combine(::testing::ValuesIn(kImplementations), ::testing::ValuesIn(AnswerCases())),
                         AnswerCaseName);

}  // namespace
}  // namespace qel::platform::contract
