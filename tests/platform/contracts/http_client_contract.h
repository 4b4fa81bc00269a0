/*
 * Contract tests that every HttpClient implementation must pass. Each HttpClientUnderTest pairs a
 * client factory with a server that answers every request for a URL with a given Answer. A test
 * configures a client, calls HTTPMethod, then compares the SentRequest the server recorded, and
 * the client's headers, document, sizes and StatusLog lines, with what the contract requires. The
 * fault and answer suites build a fresh HttpClientUnderTest per case from the tuple's
 * implementation, since they have no fixture SetUp.
 */
#pragma once

// The contract of HttpClient, for every implementation: a test program
// includes this header once and instantiates its three suites with the
// same implementations (HttpClientContractTest with HttpImplementation;
// HttpClientFaultContractTest and HttpClientAnswerContractTest with
// HttpImplementation crossed with the cases of FaultCases() and
// AnswerCases()).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/http_client.h"
#include "tests/platform/curl/status_log.h"

namespace qel::platform::contract {

// `length` bytes of a pattern that shows truncation and misplacement.
inline std::string Pattern(std::size_t length) {
  // The string starts zero-filled and every byte is then overwritten: byte i is 'a' + i % 26, so
  // byte 27 is 'b'. A shifted or cut copy differs from Pattern of the same length at its first
  // misplaced byte.
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

// An answer of the server to every request for one URL.
struct Answer {
  // How the body's end is marked.
  enum class Framing { kDeclared, kChunked, kUntilClose };
  // How the server fails it: after `sent` bytes of the body it resets the
  // connection, closes it, or stays silent; or it reads the request and
  // then closes, or stays silent, without answering.
  enum class Fault { kNone, kResetMidBody, kClosedMidBody, kStallMidBody, kClosedWithoutAnswer, kStallBeforeAnswer };

  // Sent before the headers and compared with the client's Headers().front() in the answer suite.
  std::string status_line = "HTTP/1.1 200 OK";
  std::string body;
  Framing framing = Framing::kDeclared;
  Fault fault = Fault::kNone;
  // Body bytes sent before the fault; with kStallMidBody and 0 the headers go out but no body byte
  // does.
  std::size_t sent = 0;

  // Leaves the remaining fields at their defaults: declared framing, no fault, sent 0.
  static Answer Ok(std::string body) { return {"HTTP/1.1 200 OK", std::move(body)}; }
};

// A request as it reached the server.
struct SentRequest {
  std::string method;
  std::string body;
  // By lower-case name.
  std::map<std::string, std::string> headers;

  // Lower-cases the argument so that lookup ignores case. A missing header yields an empty string,
  // which the tests use to assert absence.
  std::string Header(std::string name) const {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  }
};

// One implementation of HttpClient with a server that it talks to.
class HttpClientUnderTest {
 public:
  virtual ~HttpClientUnderTest() = default;

  // A new client with the factory's defaults.
  virtual std::unique_ptr<HttpClient> Create() = 0;
  // A URL whose every request gets `answer`.
  virtual std::string Serve(const Answer& answer) = 0;
  // An http URL on a port where nothing listens.
  virtual std::string RefusedUrl() = 0;
  virtual SentRequest LastRequest() = 0;
  // False for a client that puts no request on a wire, whose requests are
  // only recorded as the settings they go out with.
  virtual bool sends_on_a_wire() = 0;
};

struct HttpImplementation {
  const char* name;
  // Called once per test so that no server or client state carries over between tests.
  std::function<std::unique_ptr<HttpClientUnderTest>()> make;
};

// Names the implementation in gtest's messages.
inline void PrintTo(const HttpImplementation& implementation, std::ostream* out) { *out << implementation.name; }

// Becomes the suffix of each instantiated test's name, so it must suit gtest's naming rules.
inline std::string HttpImplementationName(const ::testing::TestParamInfo<HttpImplementation>& info) {
  return info.param.name;
}

// "host:port" of an http URL with a port.
inline std::string HostAndPort(const std::string& url) {
  const std::string rest = url.substr(url.find("://") + 3);
  return rest.substr(0, rest.find('/'));
}

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Property;
using ::testing::StrEq;
using ::testing::Throws;

class HttpClientContractTest : public ::testing::TestWithParam<HttpImplementation> {
 protected:
  void SetUp() override { under_test_ = GetParam().make(); }

  std::unique_ptr<HttpClientUnderTest> under_test_;
  // Records status lines only once a test attaches it to a client.
  StatusLog status;
};

TEST_P(HttpClientContractTest, SendsTheRequestAsConfigured) {
  const std::string url = under_test_->Serve(Answer::Ok("got:a=1&b=2"));
  std::unique_ptr<HttpClient> client = under_test_->Create();
  client->SetUserAgent("Agent/1.0");
  client->Document().Write("a=1&b=2");
  client->SetMimeType("application/x-www-form-urlencoded");
  client->Headers().push_back("X-Extra: yes");
  // The method is given in lower case; the server must still see "POST".
  ASSERT_TRUE(client->HTTPMethod("post", url));

  const SentRequest request = under_test_->LastRequest();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body, "a=1&b=2");
  EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
  // 7 is the length of "a=1&b=2"; the answer's Content-Length of 11 below is the length of
  // "got:a=1&b=2".
  EXPECT_EQ(request.Header("Content-Length"), "7");
  EXPECT_EQ(request.Header("User-Agent"), "Agent/1.0");
  EXPECT_EQ(request.Header("X-Extra"), "yes");
  EXPECT_EQ(client->Headers().front(), "HTTP/1.1 200 OK");
  EXPECT_THAT(client->Headers(), ::testing::Contains("Content-Length: 11"));
  EXPECT_EQ(client->Document().Bytes(), "got:a=1&b=2");
  // After the transfer the document is rewound, so a reader starts at its first byte.
  EXPECT_EQ(client->Document().Position(), 0u);
  EXPECT_EQ(client->DownloadSize(), 11);
}

TEST_P(HttpClientContractTest, EmptyDocumentAndAgentSendNeitherBodyNorAgent) {
  // Absent headers can only be shown where a request is actually written.
  if (!under_test_->sends_on_a_wire()) GTEST_SKIP() << "this client puts no header line on a wire";
  const std::string url = under_test_->Serve(Answer::Ok("hello world"));
  std::unique_ptr<HttpClient> client = under_test_->Create();
  client->SetUserAgent("");
  ASSERT_TRUE(client->HTTPMethod("GET", url));
  const SentRequest request = under_test_->LastRequest();
  EXPECT_EQ(request.Header("User-Agent"), "");
  EXPECT_EQ(request.Header("Content-Type"), "");
  EXPECT_EQ(request.Header("Content-Length"), "");
  // Keep-Alive is expected to be the factory's default.
  EXPECT_EQ(request.Header("Connection"), "Keep-Alive");
}

TEST_P(HttpClientContractTest, KeepsTheConnectionForTheNextRequestEvenAfterCloseSocket) {
  const std::string url = under_test_->Serve(Answer::Ok("hello world"));
  std::unique_ptr<HttpClient> client = under_test_->Create();
  status.Attach(*client);
  ASSERT_TRUE(client->HTTPMethod("GET", url));
  // Clearing before each later request lets the final check see only the last body.
  client->Clear();
  ASSERT_TRUE(client->HTTPMethod("GET", url));
  client->CloseSocket();
  client->Clear();
  ASSERT_TRUE(client->HTTPMethod("GET", url));
  EXPECT_EQ(client->Document().Bytes(), "hello world");
  // The close between requests is reported, and the connection waits for
  // the next request.
  EXPECT_THAT(status.lines, ElementsAre("connect " + HostAndPort(url), "close"));
}

TEST_P(HttpClientContractTest, WithoutKeepAliveEveryRequestConnects) {
  const std::string url = under_test_->Serve(Answer::Ok("hello world"));
  std::unique_ptr<HttpClient> client = under_test_->Create();
  client->SetKeepAlive(false);
  status.Attach(*client);
  ASSERT_TRUE(client->HTTPMethod("GET", url));
  ASSERT_TRUE(client->HTTPMethod("GET", url));
  const std::string connect = "connect " + HostAndPort(url);
  // With keep-alive off, each of the two requests connects and closes, giving four lines.
  EXPECT_THAT(status.lines, ElementsAre(connect, "close", connect, "close"));
}

TEST_P(HttpClientContractTest, BodyIsStoredInWholeBlocksAfterEachReadIsReported) {
  const std::string url = under_test_->Serve(Answer::Ok(Pattern(150000)));
  std::unique_ptr<HttpClient> client = under_test_->Create();
  std::set<std::int64_t> stored_seen;
  std::set<std::int64_t> sizes_seen;
  client->SetOnMonitor([&] {
    stored_seen.insert(client->ReceivedBodySize());
    sizes_seen.insert(client->DownloadSize());
  });
  ASSERT_TRUE(client->HTTPMethod("GET", url));
  EXPECT_EQ(client->Document().Bytes(), Pattern(150000));
  EXPECT_EQ(client->ReceivedBodySize(), 150000);
  // 150000 is two whole 65536-byte blocks (131072) plus 18928 bytes. The hook may see only
  // whole-block totals, and must see 131072, so the last partial block is stored after the last
  // report; DownloadSize is either unknown (0) or the declared 150000.
  EXPECT_THAT(stored_seen, ::testing::IsSubsetOf({0, 65536, 131072}));
  EXPECT_TRUE(stored_seen.count(131072));
  EXPECT_THAT(sizes_seen, ::testing::IsSubsetOf({0, 150000}));
}

TEST_P(HttpClientContractTest, BodySinkReceivesTheBodyInsteadOfTheDocument) {
  const std::string url = under_test_->Serve(Answer::Ok(Pattern(200000)));
  std::unique_ptr<HttpClient> client = under_test_->Create();
  std::string received;
  std::vector<std::size_t> blocks;
  client->SetBodySink([&](std::string_view block) {
    received.append(block);
    blocks.push_back(block.size());
  });
  ASSERT_TRUE(client->HTTPMethod("GET", url));
  EXPECT_EQ(received, Pattern(200000));
  // 200000 = 3 × 65536 + 3392, so the sink gets three full blocks and then the rest.
  EXPECT_THAT(blocks, ElementsAre(65536, 65536, 65536, 3392));
  // The document stays empty while a sink takes the body.
  EXPECT_EQ(client->Document().Size(), 0u);
}

TEST_P(HttpClientContractTest, ClosingFromAHookAbortsUnlessTheBodyIsComplete) {
  const std::string big = under_test_->Serve(Answer::Ok(Pattern(3000000)));
  const std::string small = under_test_->Serve(Answer::Ok(Pattern(1000)));
  std::unique_ptr<HttpClient> client = under_test_->Create();
  client->SetRaiseExcept(true);
  status.Attach(*client);
  client->SetOnMonitor([&] {
    // DownloadSize above 0 with nothing stored yet means the headers are in but no body block is;
    // closing then aborts the 3000000-byte transfer.
    if (client->ReceivedBodySize() == 0 && client->DownloadSize() > 0) client->CloseSocket();
  });
  EXPECT_THAT([&] { client->HTTPMethod("GET", big); },
              Throws<EHttpSocketError>(
                  AllOf(Property(&EHttpSocketError::ErrorCode, 10053),
                        Property(&EHttpSocketError::what,
                                 StrEq("Synapse TCP/IP Socket error 10053: Software caused connection abort")))));
  EXPECT_THAT(status.lines, ::testing::Contains("close"));
  // The error is the last status line, after the close the hook caused.
  EXPECT_EQ(status.lines.back(), "error 10053,Software caused connection abort");

  // A body that came in one read is complete when the hook closes.
  client->Clear();
  ASSERT_TRUE(client->HTTPMethod("GET", small));
  EXPECT_EQ(client->Document().Bytes(), Pattern(1000));
}

TEST_P(HttpClientContractTest, RefusedConnectionIsSocketError10061) {
  const std::string url = under_test_->RefusedUrl();
  std::unique_ptr<HttpClient> client = under_test_->Create();
  status.Attach(*client);
  // The first call checks the default, returning false rather than throwing.
  EXPECT_FALSE(client->HTTPMethod("GET", url)) << "RaiseExcept is off by default";
  EXPECT_THAT(status.lines, ElementsAre("error 10061,Connection refused"));
  client->SetRaiseExcept(true);
  EXPECT_THROW(client->HTTPMethod("GET", url), EHttpSocketError);
}

struct FaultCase {
  const char* name;
  Answer answer;
  // The socket error code the request must fail with: 10054 for resets and closes, 10060 for
  // stalls, as the table below shows.
  int code;
  const char* document;  // what the client keeps of the body; nullptr: not checked
};

inline void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

inline std::vector<FaultCase> FaultCases() {
  using Fault = Answer::Fault;
  // Declares a body of `declared` bytes and applies `fault` after `sent` of them; for example,
  // cut(100000, 30000, kResetMidBody) resets after 30000 bytes.
  const auto cut = [](std::size_t declared, std::size_t sent, Fault fault) {
    Answer answer = Answer::Ok(Pattern(declared));
    answer.fault = fault;
    answer.sent = sent;
    return answer;
  };
  // Keeps the default status line and empty body; only the fault matters, since no answer is sent.
  const auto unanswered = [](Fault fault) {
    Answer answer;
    answer.fault = fault;
    return answer;
  };
  // An HTTP/1.0 body with no declared length, ended by the close, still fails with 10054, while
  // the document keeps "partial answer".
  Answer until_close = Answer::Ok("partial answer");
  until_close.status_line = "HTTP/1.0 200 OK";
  until_close.framing = Answer::Framing::kUntilClose;
  return {
      {"ResetMidBody", cut(100000, 30000, Fault::kResetMidBody), 10054, nullptr},
      {"ClosedMidBody", cut(100000, 30000, Fault::kClosedMidBody), 10054, nullptr},
      {"BodyEndedOnlyByClose", until_close, 10054, "partial answer"},
      {"ClosedWithoutAnswer", unanswered(Fault::kClosedWithoutAnswer), 10054, ""},
      {"StallBeforeBody", cut(1000, 0, Fault::kStallMidBody), 10060, ""},
      {"StallMidBody", cut(100000, 5000, Fault::kStallMidBody), 10060, nullptr},
      {"StallBeforeAnswer", unanswered(Fault::kStallBeforeAnswer), 10060, ""},
  };
}

inline std::string FaultCaseName(const ::testing::TestParamInfo<std::tuple<HttpImplementation, FaultCase>>& info) {
  // For example "name_ResetMidBody": implementation name, then case name.
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

class HttpClientFaultContractTest : public ::testing::TestWithParam<std::tuple<HttpImplementation, FaultCase>> {};

TEST_P(HttpClientFaultContractTest, FailsWithTheSocketErrorAfterReportingIt) {
  const auto& [implementation, c] = GetParam();
  const std::unique_ptr<HttpClientUnderTest> under_test = implementation.make();
  const std::string url = under_test->Serve(c.answer);
  std::unique_ptr<HttpClient> client = under_test->Create();
  // The stall cases can end only by the client's time-out, and 10060 is what they expect.
  client->SetTimeout(700);
  client->SetRaiseExcept(true);
  StatusLog status;
  status.Attach(*client);
  EXPECT_THAT([&] { client->HTTPMethod("GET", url); },
              Throws<EHttpSocketError>(AllOf(Property(&EHttpSocketError::ErrorCode, c.code),
                                          Property(&EHttpSocketError::what, HasSubstr("Synapse TCP/IP Socket error " +
                                                                                   std::to_string(c.code) + ": ")))));
  // Guards the back() call below, which needs at least one line.
  ASSERT_FALSE(status.lines.empty());
  EXPECT_THAT(status.lines.back(), ::testing::StartsWith("error " + std::to_string(c.code) + ","));
  // An empty-string expectation means nothing of the body may be kept; nullptr skips the check.
  if (c.document) {
    EXPECT_EQ(client->Document().Bytes(), c.document);
  }
}

struct AnswerCase {
  const char* name;
  Answer answer;
  // The largest DownloadSize the monitor hook observes: 0 for a chunked body, which declares no
  // length, or else the length of the body ("missing" is 7, "oops" is 4).
  std::int64_t download_size;
};

inline void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

inline std::vector<AnswerCase> AnswerCases() {
  // 70000 exceeds one 65536-byte block, so the chunked body needs more than one read.
  Answer chunked = Answer::Ok(Pattern(70000));
  chunked.framing = Answer::Framing::kChunked;
  return {
      {"Chunked", chunked, 0},
      {"NotFound", {"HTTP/1.1 404 Not Found", "missing"}, 7},
      {"ServerError", {"HTTP/1.1 500 Internal Server Error", "oops"}, 4},
  };
}

inline std::string AnswerCaseName(const ::testing::TestParamInfo<std::tuple<HttpImplementation, AnswerCase>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

class HttpClientAnswerContractTest : public ::testing::TestWithParam<std::tuple<HttpImplementation, AnswerCase>> {};

TEST_P(HttpClientAnswerContractTest, CompletesWhateverTheStatus) {
  const auto& [implementation, c] = GetParam();
  const std::unique_ptr<HttpClientUnderTest> under_test = implementation.make();
  const std::string url = under_test->Serve(c.answer);
  std::unique_ptr<HttpClient> client = under_test->Create();
  client->SetRaiseExcept(true);
  std::int64_t size_seen = 0;
  // max keeps the largest value across all calls; it stays 0 if the hook never fires.
  client->SetOnMonitor([&] { size_seen = std::max(size_seen, client->DownloadSize()); });
  // Even with RaiseExcept on, 404 and 500 answers must complete and return true.
  ASSERT_TRUE(client->HTTPMethod("GET", url));
  EXPECT_EQ(client->Headers().front(), c.answer.status_line);
  EXPECT_EQ(client->Document().Bytes(), c.answer.body);
  EXPECT_EQ(size_seen, c.download_size);
}

}  // namespace qel::platform::contract
