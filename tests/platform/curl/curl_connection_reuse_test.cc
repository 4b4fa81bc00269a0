/*
 * Checks how the curl-backed client behaves when a server drops a kept-alive connection after the
 * first answer, for GET and POST, each with a close and with a reset. The second request must go
 * out exactly once on the kept connection. It must fail with a connection-reset socket error, seen
 * both as an exception and through the status hook. The third request must then open a new
 * connection. Send builds each request and clears the client first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/curl/curl_http_client_factory.h"
#include "testing/net/dropping_keep_alive_server.h"

namespace qel::platform {
namespace {

using net::DroppingKeepAliveServer;
using ::testing::ElementsAre;
using ::testing::ThrowsMessage;

// One scenario: the suffix for the test name, the HTTP method to send, and how the server ends the
// kept connection.
struct DropCase {
  const char* name;
  const char* method;
  DroppingKeepAliveServer::Drop drop;
};

class DroppedKeptAliveConnectionTest : public ::testing::TestWithParam<DropCase> {
 protected:
  // One request of the case's method; a POST carries a small form.
  bool Send(HttpClient& client, const std::string& url) {
    // Clearing comes first, so the form written next is the only content of the document for this
    // request.
    client.Clear();
    if (std::string(GetParam().method) == "POST") client.Document().Write("a=1");
    return client.HTTPMethod(GetParam().method, url);
  }

  CurlHttpClientFactory factory{CurlHttpOptions{2000, {}}};
};

TEST_P(DroppedKeptAliveConnectionTest, RequestArrivesOnceAndFailsAsAReset) {
  const DropCase& c = GetParam();
  DroppingKeepAliveServer server(2, c.drop);
  std::unique_ptr<HttpClient> client = factory.Create();
  client->SetRaiseExcept(true);
  std::vector<std::string> errors;
  // Only error reports are gathered, as "code,text", so the test can check that the failure is
  // also announced through the hook.
  client->SetOnStatus([&](THookSocketReason reason, const std::string& value) {
    if (reason == THookSocketReason::HR_Error) errors.push_back(value);
  });

  ASSERT_TRUE(Send(*client, server.Url("/first")));
  EXPECT_THAT([&] { Send(*client, server.Url("/second")); },
              ThrowsMessage<EHttpSocketError>("Synapse TCP/IP Socket error 10054: Connection reset by peer"));
  EXPECT_THAT(errors, ElementsAre("10054,Connection reset by peer"));
  const std::string method = c.method;
  // The "#1" and "#2" suffixes tell which connection each request arrived on, so /second on #1
  // shows there was no retry on a fresh connection.
  EXPECT_THAT(server.requests(), ElementsAre(method + " /first #1", method + " /second #1"))
      << "the second request went out once, on the kept connection";

  // The next request connects afresh.
  ASSERT_TRUE(Send(*client, server.Url("/third")));
  // The server's body is the path it was asked for, so this shows /third was really served.
  EXPECT_EQ(client->Document().Bytes(), "/third");
  EXPECT_THAT(server.requests(), ElementsAre(method + " /first #1", method + " /second #1", method + " /third #2"));
}

INSTANTIATE_TEST_SUITE_P(
    Drops, DroppedKeptAliveConnectionTest,
    ::testing::Values(DropCase{"GetClosed", "GET", DroppingKeepAliveServer::Drop::kClose},
                      DropCase{"GetReset", "GET", DroppingKeepAliveServer::Drop::kReset},
                      DropCase{"PostClosed", "POST", DroppingKeepAliveServer::Drop::kClose},
                      DropCase{"PostReset", "POST", DroppingKeepAliveServer::Drop::kReset}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qel::platform
