/*
 * Tests TqelHttpSend on the fake platform: the platform check that comes before everything else,
 * and how statuses and socket failures surface. They also cover how the proxy is looked up and
 * kept per protocol, and how connect and close events pair up. Each test builds its own session on
 * the fixture's platform and reads the fake's counters of connections, proxy queries and requests.
 */
#include "transport/qel_http_send.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/fakes/fake_platform.h"

namespace qel {
namespace {

using ::testing::ThrowsMessage;

using platform::THookSocketReason;
using testing::FakeHttpResponse;

class QelHttpSendTest : public ::testing::Test {
 protected:
  testing::FakePlatform test;
};

// On the Windows 9x platform id the call raises before it counts a connection, queries the proxy
// or sends a request.
TEST_F(QelHttpSendTest, RefusesTheWindows9xFamilyBeforeAnythingElse) {
  test.system.SetPlatformId(platform::kPlatformWin32Windows);
  TqelHttpSend session(test.platform);
  EXPECT_THAT([&] { session.HTTPMethod("GET", "http://h/x"); },
              ThrowsMessage<Exception>("This feature is not allowed in Windows 95, 98 or ME.  You must use a web "
                                       "browser to connect to the internet."));
  EXPECT_EQ(session.CurrentConnectionNumber(), 0);
  EXPECT_EQ(test.proxy.queries(), 0);
  EXPECT_TRUE(test.http.requests().empty());
}

// A 404 answer is still a completed request. The call returns true, the status line is the first
// header, the connection count rises to 1, and the session is no longer trying to connect.
TEST_F(QelHttpSendTest, ErrorStatusIsNoFailure) {
  test.http.AddResponse(FakeHttpResponse::Status(404, "Not Found", "gone"));
  TqelHttpSend session(test.platform);
  EXPECT_TRUE(session.HTTPMethod("GET", "http://h/x"));
  EXPECT_EQ(session.Client().Headers().front(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(session.CurrentConnectionNumber(), 1);
  EXPECT_FALSE(session.TryingConnection());
}

// The error event fires first with "code,message". The call then raises with the same code and
// text.
TEST_F(QelHttpSendTest, SocketFailureRaisesAfterTheErrorEvent) {
  test.http.AddResponse(FakeHttpResponse::TimedOut());
  TqelHttpSend session(test.platform);
  std::vector<std::string> errors;
  session.SetOnSocketError([&](TqelHttpSend& sender, const std::string& value) {
    EXPECT_EQ(&sender, &session);
    errors.push_back(value);
  });
  EXPECT_THAT([&] { session.HTTPMethod("GET", "http://h/x"); },
              ThrowsMessage<platform::EHttpSocketError>("Synapse TCP/IP Socket error 10060: Connection timed out"));
  EXPECT_EQ(errors, std::vector<std::string>{"10060,Connection timed out"});
  EXPECT_FALSE(session.TryingConnection());
}

// The proxy is queried again only when the URL's protocol differs from the last one. The second
// https call reuses p2:8443, while the http call queries again and gets p1:8080.
TEST_F(QelHttpSendTest, ProxyIsLookedUpPerProtocolAndKept) {
  test.proxy.Set("http=p1:8080 https=p2:8443");
  test.http.SetResponse("https://h/a", FakeHttpResponse::Ok(""));
  test.http.SetResponse("http://h/b", FakeHttpResponse::Ok(""));
  TqelHttpSend session(test.platform);

  session.HTTPMethod("GET", "https://h/a");
  EXPECT_EQ(test.http.requests().back().proxy_host, "p2");
  EXPECT_EQ(test.http.requests().back().proxy_port, "8443");
  session.HTTPMethod("GET", "https://h/a");
  EXPECT_EQ(test.proxy.queries(), 1) << "same protocol: no second look-up";
  session.HTTPMethod("GET", "http://h/b");
  EXPECT_EQ(test.proxy.queries(), 2);
  EXPECT_EQ(test.http.requests().back().proxy_host, "p1");
  EXPECT_EQ(test.http.requests().back().proxy_port, "8080");
}

// "http" and "HTTP" count as different protocols, so each triggers its own lookup.
TEST_F(QelHttpSendTest, ProtocolComparisonIsCaseSensitive) {
  test.http.SetResponse("http://h/a", FakeHttpResponse::Ok(""));
  test.http.SetResponse("HTTP://h/a", FakeHttpResponse::Ok(""));
  TqelHttpSend session(test.platform);
  session.HTTPMethod("GET", "http://h/a");
  session.HTTPMethod("GET", "HTTP://h/a");
  EXPECT_EQ(test.proxy.queries(), 2);
}

// When the lookup for http finds nothing, the proxy found for https stays on the client.
TEST_F(QelHttpSendTest, ProxyFoundForOneProtocolStaysForOneWithout) {
  test.proxy.Set("https=p2:8443");
  test.http.SetResponse("https://h/a", FakeHttpResponse::Ok(""));
  test.http.SetResponse("http://h/b", FakeHttpResponse::Ok(""));
  TqelHttpSend session(test.platform);
  session.HTTPMethod("GET", "https://h/a");
  session.HTTPMethod("GET", "http://h/b");
  EXPECT_EQ(test.http.requests().back().proxy_host, "p2");
  EXPECT_EQ(test.http.requests().back().proxy_port, "8443");
}

// With no proxy settings at all, the client keeps an empty host and port 8080, and a URL without a
// scheme still succeeds.
TEST_F(QelHttpSendTest, NoProxyFoundLeavesTheClientsDefaults) {
  test.proxy.SetUnavailable();
  test.http.AddResponse(FakeHttpResponse::Ok(""));
  TqelHttpSend session(test.platform);
  EXPECT_TRUE(session.HTTPMethod("GET", "h/no-scheme"));
  EXPECT_EQ(test.http.requests().back().proxy_host, "");
  EXPECT_EQ(test.http.requests().back().proxy_port, "8080");
}

// Close fires only for an open socket, and a kept-alive socket gets no second connect. The connect
// value is host:port, with 80 for plain http.
TEST_F(QelHttpSendTest, ConnectAndCloseEventsPairUp) {
  test.http.SetResponse("http://h/a", FakeHttpResponse::Ok("x"));
  TqelHttpSend session(test.platform);
  std::vector<std::string> events;
  session.SetOnConnect([&](TqelHttpSend&, const std::string& value) { events.push_back("connect " + value); });
  session.SetOnCloseSocket([&](TqelHttpSend&, const std::string&) { events.push_back("close"); });

  session.CloseSocket();  // nothing was connected: no event
  session.HTTPMethod("GET", "http://h/a");
  session.HTTPMethod("GET", "http://h/a");  // kept alive: no second connect
  session.CloseSocket();
  session.CloseSocket();  // already closed: no second event
  EXPECT_EQ(events, (std::vector<std::string>{"connect h:80", "close"}));
}

}  // namespace
}  // namespace qel
