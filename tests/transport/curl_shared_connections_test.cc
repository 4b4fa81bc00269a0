// The clients of one factory share their connections and TLS sessions, so
// that a run reaches a server over one connection for as long as the server
// keeps it. Sharing never changes where a request goes, what bounds it, or
// whether it succeeds, and a post still goes out once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "platform/curl/curl_http_client_factory.h"
#include "platform/posix/posix_files.h"
#include "testing/fakes/fake_platform.h"
#include "testing/net/dropping_keep_alive_server.h"
#include "testing/net/local_http_server.h"
#include "testing/net/nginx_server.h"
#include "testing/net/ports.h"
#include "testing/net/server_process.h"
#include "testing/net/temp_dir.h"
#include "testing/net/test_certificates.h"
#include "testing/net/tinyproxy_server.h"
#include "tests/platform/curl/status_log.h"
#include "transport/http_file_downloader.h"
#include "transport/qel_http_send.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using net::DroppingKeepAliveServer;
using platform::CurlHttpClientFactory;
using platform::CurlHttpOptions;
using platform::HttpClient;
using platform::StatusLog;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::PrintToString;
using ::testing::Property;
using ::testing::Throws;
using ::testing::ThrowsMessage;

constexpr char kTimedOut[] = "Synapse TCP/IP Socket error 10060: Connection timed out";
constexpr char kReset[] = "Synapse TCP/IP Socket error 10054: Connection reset by peer";

std::string Pattern(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

// A GET of `url` that raises on failure, for a matcher of what it raises.
auto Getting(HttpClient& client, const std::string& url) {
  return [&client, url] {
    client.SetRaiseExcept(true);
    client.HTTPMethod("GET", url);
  };
}

// A run's requests against nginx, over http or (parameter true) https: the
// downloads of one downloader, and requests of sessions of their own, as the
// status upload and each alert make them.
class NginxSharedConnectionTest : public ::testing::TestWithParam<bool> {
 protected:
  static constexpr std::size_t kFiles = 5;

  NginxSharedConnectionTest() {
    for (std::size_t n = 1; n <= kFiles; ++n) Serve(FileName(n), Pattern(100 * n));
    Serve("large.bin", Pattern(3000000));
  }

  static std::string FileName(std::size_t n) { return "file" + std::to_string(n) + ".bin"; }
  void Serve(const std::string& name, const std::string& content) const {
    std::ofstream(nginx.root() + "/" + name, std::ios::binary) << content;
  }
  std::string Url(const std::string& name) const {
    return GetParam() ? nginx.HttpsUrl("/" + name) : nginx.HttpUrl("/" + name);
  }

  // nginx's serial numbers of the connections that carried the first
  // `count` requests, once their log lines are written (nginx logs a
  // request after its last byte is sent).
  std::vector<std::string> ConnectionsOfRequests(std::size_t count) const {
    for (int i = 0; i < 500 && nginx.Requests().size() < count; ++i) std::this_thread::sleep_for(10ms);
    std::vector<std::string> serials;
    for (const std::string& line : nginx.Requests()) serials.push_back(line.substr(0, line.find(' ')));
    EXPECT_EQ(serials.size(), count) << ::testing::PrintToString(nginx.Requests());
    serials.resize(count);
    return serials;
  }

  net::TempDir folder;
  net::TestCertificates certificates = net::MakeTestCertificates(folder.path());
  net::NginxServer nginx{net::NginxOptions{certificates.server_certificate_file, certificates.server_key_file}};
  platform::PosixFiles files;
  CurlHttpClientFactory http{CurlHttpOptions{5000, certificates.ca_file}};
  testing::FakePlatform test{{.files = &files, .http = &http}};
};

// (nginx answers a post at once with 405, before the body is read, and a
// connection whose request was cut short that way is not used again: the
// posts of a run are counted against a server that takes them, below.)
TEST_P(NginxSharedConnectionTest, DownloadsAndOtherSessionsRequestsShareOneConnection) {
  TqelHTTPFileDownloader downloader(test.platform);
  for (std::size_t n = 1; n <= kFiles; ++n) {
    ASSERT_TRUE(downloader.DownloadFile(Url(FileName(n)), folder.File(FileName(n)), nullptr));
    EXPECT_EQ(files.ReadAll(folder.File(FileName(n))), Pattern(100 * n));
  }
  for (std::size_t n = 1; n <= 2; ++n) {
    TqelHttpSend session(test.platform);
    NameValueList lines;
    ASSERT_TRUE(session.GetText(Url(FileName(n)), lines));
    EXPECT_EQ(session.Client().Document().Bytes(), Pattern(100 * n));
  }
  ConnectionsOfRequests(kFiles + 2);
  EXPECT_EQ(nginx.ConnectionCount(), 1u) << ::testing::PrintToString(nginx.Requests());
}

TEST_P(NginxSharedConnectionTest, StoppingADownloadOnAKeptConnectionEndsThatConnection) {
  TqelHTTPFileDownloader downloader(test.platform);
  ASSERT_TRUE(downloader.DownloadFile(Url(FileName(1)), folder.File("first"), nullptr));
  downloader.SetOnDownloadProgress(
      [](TqelHTTPFileDownloader& sender, std::int32_t, std::int32_t) { sender.CloseSocket(); });
  EXPECT_THAT([&] { downloader.DownloadFile(Url("large.bin"), folder.File("large"), nullptr); },
              Throws<platform::EHttpSocketError>(
                  Property(&platform::EHttpSocketError::ErrorCode, platform::kSocketConnectionAborted)));
  downloader.SetOnDownloadProgress(nullptr);
  ASSERT_TRUE(downloader.DownloadFile(Url(FileName(2)), folder.File("second"), nullptr));
  EXPECT_EQ(files.ReadAll(folder.File("second")), Pattern(200));

  const std::vector<std::string> connections = ConnectionsOfRequests(3);
  EXPECT_EQ(connections[1], connections[0]) << "the stopped download went out on the kept connection";
  EXPECT_NE(connections[2], connections[1]) << "the stopped connection was used again";
}

TEST_P(NginxSharedConnectionTest, AConnectionClosedAfterAWholeAnswerIsNotUsedAgain) {
  std::unique_ptr<HttpClient> client = http.Create();
  ASSERT_TRUE(client->HTTPMethod("GET", Url(FileName(1))));
  // The small answer arrives in one read: it is whole when the hook closes.
  client->SetOnMonitor([&] {
    if (client->ReceivedBodySize() == 0 && client->DownloadSize() > 0) client->CloseSocket();
  });
  client->Clear();
  ASSERT_TRUE(client->HTTPMethod("GET", Url(FileName(2))));
  EXPECT_EQ(client->Document().Bytes(), Pattern(200));

  std::unique_ptr<HttpClient> next = http.Create();
  ASSERT_TRUE(next->HTTPMethod("GET", Url(FileName(3))));
  EXPECT_EQ(next->Document().Bytes(), Pattern(300));
  const std::vector<std::string> connections = ConnectionsOfRequests(3);
  EXPECT_EQ(connections[1], connections[0]);
  EXPECT_NE(connections[2], connections[1]) << "the closed connection was used again";
}

TEST_P(NginxSharedConnectionTest, AConnectionIdleForSecondsIsNotUsedAgain) {
  std::unique_ptr<HttpClient> client = http.Create();
  ASSERT_TRUE(client->HTTPMethod("GET", Url(FileName(1))));
  // nginx would keep it for 75 s, but many servers drop an idle connection
  // after 5 s, and one dropped as the request goes out fails the request.
  std::this_thread::sleep_for(3500ms);
  client->Clear();
  ASSERT_TRUE(client->HTTPMethod("GET", Url(FileName(2))));
  const std::vector<std::string> connections = ConnectionsOfRequests(2);
  EXPECT_NE(connections[1], connections[0]);
}

TEST_P(NginxSharedConnectionTest, TheLastClientToGoClosesTheCachedConnections) {
  {
    std::unique_ptr<HttpClient> only = http.Create();
    ASSERT_TRUE(only->HTTPMethod("GET", Url(FileName(1))));
  }
  std::unique_ptr<HttpClient> later = http.Create();
  ASSERT_TRUE(later->HTTPMethod("GET", Url(FileName(2))));
  const std::vector<std::string> connections = ConnectionsOfRequests(2);
  EXPECT_NE(connections[1], connections[0]);
}

INSTANTIATE_TEST_SUITE_P(Schemes, NginxSharedConnectionTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Https" : "Http"); });

// The same over http or (parameter true) https against a server that takes
// posts and names each request's connection by the client's port.
class SharedConnectionPostTest : public ::testing::TestWithParam<bool> {
 protected:
  SharedConnectionPostTest() {
    server->routes().Get("/file", [this](const httplib::Request& request, httplib::Response& response) {
      Record(request);
      response.set_content(Pattern(5000), "application/octet-stream");
    });
    server->routes().Post("/report", [this](const httplib::Request& request, httplib::Response& response) {
      Record(request);
      response.set_content("got " + request.body, "text/plain");
    });
    server->Start();
  }

  void Record(const httplib::Request& request) {
    std::lock_guard<std::mutex> lock(mutex);
    client_ports.push_back(request.remote_port);
  }
  std::set<int> Connections() {
    std::lock_guard<std::mutex> lock(mutex);
    return {client_ports.begin(), client_ports.end()};
  }

  net::TempDir folder;
  net::TestCertificates certificates = net::MakeTestCertificates(folder.path());
  std::mutex mutex;
  std::vector<int> client_ports;
  std::unique_ptr<net::LocalHttpServer> server =
      GetParam()
          ? std::make_unique<net::LocalHttpServer>(certificates.server_certificate_file, certificates.server_key_file)
          : std::make_unique<net::LocalHttpServer>();
  platform::PosixFiles files;
  CurlHttpClientFactory http{CurlHttpOptions{5000, certificates.ca_file}};
  testing::FakePlatform test{{.files = &files, .http = &http}};
};

TEST_P(SharedConnectionPostTest, DownloadsShareOneConnectionAndEachNewSessionPostsOnItsOwn) {
  TqelHTTPFileDownloader downloader(test.platform);
  for (int n = 0; n < 3; ++n) {
    const std::string target = folder.File("file" + std::to_string(n));
    ASSERT_TRUE(downloader.DownloadFile(server->Url("/file"), target, nullptr));
    EXPECT_EQ(files.ReadAll(target), Pattern(5000));
  }
  for (int n = 0; n < 2; ++n) {
    TqelHttpSend session(test.platform);
    NameValueList reply;
    ASSERT_TRUE(session.PostURL(server->Url("/report"), "post=" + std::to_string(n), reply));
    EXPECT_THAT(reply.Lines(), ElementsAre("got post=" + std::to_string(n)));
  }
  EXPECT_EQ(server->requests().size(), 5u);
  EXPECT_EQ(Connections().size(), 3u);
}

TEST_P(SharedConnectionPostTest, APostOnAKeptConnectionIsTheSameRequestAsOnANewOne) {
  // A client keeps its connection from one request to the next.
  std::unique_ptr<HttpClient> client = http.Create();
  for (int n = 0; n < 2; ++n) {
    client->Clear();
    client->SetMimeType("application/x-www-form-urlencoded");
    client->Document().Write("a=1&b=2");
    ASSERT_TRUE(client->HTTPMethod("POST", server->Url("/report")));
  }
  ASSERT_EQ(Connections().size(), 1u);
  const std::vector<net::ReceivedRequest> requests = server->requests();
  ASSERT_EQ(requests.size(), 2u);
  // The server's own entries name the connection, not the request.
  const auto sent = [](const net::ReceivedRequest& request) {
    std::multimap<std::string, std::string> headers;
    for (const auto& [name, value] : request.headers) {
      if (!name.starts_with("REMOTE_") && !name.starts_with("LOCAL_")) headers.emplace(name, value);
    }
    return std::make_tuple(request.method, request.path, headers, request.body);
  };
  EXPECT_EQ(sent(requests[1]), sent(requests[0]));
  EXPECT_EQ(requests[1].Header("Connection"), "Keep-Alive");
}

INSTANTIATE_TEST_SUITE_P(Schemes, SharedConnectionPostTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Https" : "Http"); });

struct DropCase {
  const char* name;
  DroppingKeepAliveServer::Drop drop;
  // Whether the dropped connection is taken by the client that made it,
  // after CloseSocket (true), or by another client (false).
  bool same_client;
};

// A cached connection that the server gives up just as a GET goes out on
// it: without the cache the GET would have had a connection of its own, so
// it goes out again on a fresh one and succeeds.
class SharedConnectionDropTest : public ::testing::TestWithParam<DropCase> {
 protected:
  DroppingKeepAliveServer server{2, GetParam().drop};
  CurlHttpClientFactory factory{CurlHttpOptions{2000, {}}};
};

TEST_P(SharedConnectionDropTest, GetIsSentAgainOnAFreshConnection) {
  std::unique_ptr<HttpClient> first = factory.Create();
  ASSERT_TRUE(first->HTTPMethod("GET", server.Url("/first")));
  std::unique_ptr<HttpClient> other;
  HttpClient* second = first.get();
  if (GetParam().same_client) {
    first->CloseSocket();
  } else {
    other = factory.Create();
    second = other.get();
  }
  second->SetRaiseExcept(true);
  second->Clear();
  StatusLog status;
  status.Attach(*second);

  ASSERT_TRUE(second->HTTPMethod("GET", server.Url("/second")));
  EXPECT_EQ(second->Document().Bytes(), "/second");
  EXPECT_EQ(status.Connects(), 1);
  EXPECT_THAT(status.lines, Not(Contains(HasSubstr("error")))) << PrintToString(status.lines);
  EXPECT_THAT(server.requests(), ElementsAre("GET /first #1", "GET /second #1", "GET /second #2"));
}

INSTANTIATE_TEST_SUITE_P(Drops, SharedConnectionDropTest,
                         ::testing::Values(DropCase{"ClosedUnderAnotherClient", DroppingKeepAliveServer::Drop::kClose,
                                                    false},
                                           DropCase{"ResetUnderAnotherClient", DroppingKeepAliveServer::Drop::kReset,
                                                    false},
                                           DropCase{"ClosedAfterCloseSocket", DroppingKeepAliveServer::Drop::kClose,
                                                    true},
                                           DropCase{"ResetAfterCloseSocket", DroppingKeepAliveServer::Drop::kReset,
                                                    true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A post is never sent twice, so it takes no connection that it might find
// dead: a client that kept none posts on a fresh one.
TEST(SharedConnectionTest, APostOfAClientWithoutAKeptConnectionGoesOnAFreshOne) {
  DroppingKeepAliveServer server{0, DroppingKeepAliveServer::Drop::kClose};
  CurlHttpClientFactory factory{CurlHttpOptions{2000, {}}};
  std::unique_ptr<HttpClient> first = factory.Create();
  ASSERT_TRUE(first->HTTPMethod("GET", server.Url("/first")));
  for (const bool same_client : {true, false}) {
    std::unique_ptr<HttpClient> other = factory.Create();
    HttpClient& poster = same_client ? *first : *other;
    if (same_client) first->CloseSocket();
    poster.Clear();
    poster.Document().Write("a=1");
    ASSERT_TRUE(poster.HTTPMethod("POST", server.Url(same_client ? "/own" : "/other")));
  }
  EXPECT_THAT(server.requests(), ElementsAre("GET /first #1", "POST /own #2", "POST /other #3"));
}

TEST(SharedConnectionTest, AConnectionTheServerClosedWhileIdleIsReplaced) {
  net::LocalHttpServer server;
  server.routes().set_keep_alive_timeout(1);
  server.routes().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("hello", "text/plain");
  });
  server.Start();
  CurlHttpClientFactory factory{CurlHttpOptions{2000, {}}};
  std::unique_ptr<HttpClient> first = factory.Create();
  ASSERT_TRUE(first->HTTPMethod("GET", server.Url("/hello")));
  // Past the server's keep-alive time: it has closed the connection.
  std::this_thread::sleep_for(2s);

  std::unique_ptr<HttpClient> second = factory.Create();
  StatusLog status;
  status.Attach(*second);
  ASSERT_TRUE(second->HTTPMethod("GET", server.Url("/hello")));
  EXPECT_EQ(second->Document().Bytes(), "hello");
  EXPECT_THAT(status.lines, ElementsAre("connect 127.0.0.1:" + std::to_string(server.port())));
}

struct LimitCase {
  const char* name;
  const char* path;
  std::function<void(HttpClient&)> bound;
  const char* failure;
};

platform::TransferLimits Limits(const std::function<void(platform::TransferLimits&)>& change) {
  platform::TransferLimits limits;
  change(limits);
  return limits;
}

// Each bound of a request holds on a connection that another client made.
class SharedConnectionLimitTest : public ::testing::TestWithParam<LimitCase> {
 protected:
  SharedConnectionLimitTest() {
    server.routes().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("hello", "text/plain");
    });
    server.routes().Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
      for (int i = 0; i < 1000 && !released; ++i) std::this_thread::sleep_for(10ms);
      response.set_content("late", "text/plain");
    });
    server.routes().Get("/drip", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(100000, "application/octet-stream",
                                    [this](std::size_t, std::size_t, httplib::DataSink& sink) {
                                      if (released) return false;
                                      std::this_thread::sleep_for(100ms);
                                      return sink.write("x", 1);
                                    });
    });
    server.routes().Get("/big", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(Pattern(200000), "application/octet-stream");
    });
    server.Start();
  }
  // Answers still held back go out, so that the server can stop.
  ~SharedConnectionLimitTest() override { released = true; }

  std::atomic<bool> released{false};
  net::LocalHttpServer server;
  CurlHttpClientFactory factory{CurlHttpOptions{5000, {}}};
};

TEST_P(SharedConnectionLimitTest, BoundEndsTheRequest) {
  const LimitCase& c = GetParam();
  std::unique_ptr<HttpClient> first = factory.Create();
  ASSERT_TRUE(first->HTTPMethod("GET", server.Url("/hello")));

  std::unique_ptr<HttpClient> bounded = factory.Create();
  c.bound(*bounded);
  StatusLog status;
  status.Attach(*bounded);
  EXPECT_THAT(Getting(*bounded, server.Url(c.path)), ThrowsMessage<Exception>(HasSubstr(c.failure)));
  EXPECT_EQ(status.Connects(), 0) << "ran on the first client's connection";

  std::unique_ptr<HttpClient> next = factory.Create();
  ASSERT_TRUE(next->HTTPMethod("GET", server.Url("/hello")));
  EXPECT_EQ(next->Document().Bytes(), "hello");
}

INSTANTIATE_TEST_SUITE_P(Bounds, SharedConnectionLimitTest,
                         ::testing::Values(LimitCase{"Deadline", "/slow",
                                                     [](HttpClient& client) {
                                                       client.SetLimits(Limits([](platform::TransferLimits& limits) {
                                                         limits.deadline_ms = 300;
                                                       }));
                                                     },
                                                     kTimedOut},
                                           LimitCase{"WaitTimeOut", "/slow",
                                                     [](HttpClient& client) { client.SetTimeout(300); }, kTimedOut},
                                           LimitCase{"SpeedFloor", "/drip",
                                                     [](HttpClient& client) {
                                                       client.SetLimits(Limits([](platform::TransferLimits& limits) {
                                                         limits.min_bytes_per_second = 1024;
                                                         limits.low_speed_window_ms = 1000;
                                                       }));
                                                     },
                                                     kTimedOut},
                                           LimitCase{"ByteLimit", "/big",
                                                     [](HttpClient& client) {
                                                       client.SetLimits(Limits([](platform::TransferLimits& limits) {
                                                         limits.max_body_bytes = 65536;
                                                       }));
                                                     },
                                                     "is longer than the allowed 65536 bytes."}),
                         [](const auto& info) { return std::string(info.param.name); });

enum class Server { kHttp, kHttps, kOtherHttp };

struct Route {
  Server server;
  bool proxied;
};

struct RouteCase {
  const char* name;
  Route first;
  Route second;
};

// A kept connection serves only requests for the same server by the same
// route: a proxy's connection or tunnel never carries a direct request, nor
// the reverse, nor does one server's connection carry another's request.
class SharedConnectionRouteTest : public ::testing::TestWithParam<RouteCase> {
 protected:
  SharedConnectionRouteTest() {
    for (net::LocalHttpServer* each : {&http, https.get(), &other}) {
      each->routes().Get("/via", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("via=" + request.get_header_value("Via"), "text/plain");
      });
      each->Start();
    }
  }

  net::LocalHttpServer& ServerOf(Route route) {
    switch (route.server) {
      case Server::kHttp:
        return http;
      case Server::kHttps:
        return *https;
      case Server::kOtherHttp:
        return other;
    }
    return http;
  }

  // A GET of /via by `route` on a new client, with its status reports. The
  // client stays, and with it the connections it left in the cache.
  std::string Get(Route route, StatusLog& status) {
    HttpClient* client = clients.emplace_back(factory.Create()).get();
    client->SetRaiseExcept(true);
    if (route.proxied) {
      client->SetProxyHost(proxy.host());
      client->SetProxyPort(std::to_string(proxy.port()));
    }
    status.Attach(*client);
    EXPECT_TRUE(client->HTTPMethod("GET", ServerOf(route).Url("/via")));
    return client->Document().Bytes();
  }

  net::TempDir folder;
  net::TestCertificates certificates = net::MakeTestCertificates(folder.path());
  net::LocalHttpServer http;
  std::unique_ptr<net::LocalHttpServer> https =
      std::make_unique<net::LocalHttpServer>(certificates.server_certificate_file, certificates.server_key_file);
  net::LocalHttpServer other;
  net::TinyproxyServer proxy;
  CurlHttpClientFactory factory{CurlHttpOptions{5000, certificates.ca_file}};
  std::vector<std::unique_ptr<HttpClient>> clients;
};

TEST_P(SharedConnectionRouteTest, SecondRequestConnectsByItsOwnRoute) {
  const RouteCase& c = GetParam();
  StatusLog first_status;
  Get(c.first, first_status);
  ASSERT_EQ(first_status.Connects(), 1);

  StatusLog status;
  const std::string body = Get(c.second, status);
  const std::string endpoint =
      c.second.proxied ? proxy.HostAndPort() : "127.0.0.1:" + std::to_string(ServerOf(c.second).port());
  ASSERT_FALSE(status.lines.empty());
  EXPECT_EQ(status.lines.front(), "connect " + endpoint);
  if (c.second.proxied && c.second.server != Server::kHttps) {
    EXPECT_THAT(body, HasSubstr("tinyproxy"));
  } else {
    EXPECT_EQ(body, "via=");
  }
  if (c.second.proxied && c.second.server == Server::kHttps) {
    EXPECT_THAT(proxy.Log(), HasSubstr("CONNECT 127.0.0.1:" + std::to_string(https->port())));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Routes, SharedConnectionRouteTest,
    ::testing::Values(RouteCase{"HttpDirectThenProxied", {Server::kHttp, false}, {Server::kHttp, true}},
                      RouteCase{"HttpProxiedThenDirect", {Server::kHttp, true}, {Server::kHttp, false}},
                      RouteCase{"HttpsDirectThenTunnelled", {Server::kHttps, false}, {Server::kHttps, true}},
                      RouteCase{"HttpsTunnelledThenDirect", {Server::kHttps, true}, {Server::kHttps, false}},
                      RouteCase{"HttpsTunnelledThenHttpProxied", {Server::kHttps, true}, {Server::kHttp, true}},
                      RouteCase{"AnotherPort", {Server::kHttp, false}, {Server::kOtherHttp, false}}),
    [](const auto& info) { return std::string(info.param.name); });

// A server that ends every connection after one answer, which names whether
// the TLS session was new or resumed ("New, TLSv1.3, ..." or "Reused, ...").
class SessionReportingServer {
 public:
  SessionReportingServer(const net::TestCertificates& certificates, const net::TempDir& folder)
      : port_(net::FreeLoopbackPort()),
        process_({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port_), "-cert",
                  certificates.server_certificate_file, "-key", certificates.server_key_file, "-www"},
                 folder.File("s_server.log")) {
    if (!net::WaitForLoopbackPort(port_, 10000)) throw std::runtime_error("openssl s_server did not start");
  }

  std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int port_;
  net::ServerProcess process_;
};

TEST(SharedTlsSessionTest, ASecondClientResumesTheFirstClientsSession) {
  net::TempDir folder;
  const net::TestCertificates certificates = net::MakeTestCertificates(folder.path());
  SessionReportingServer server(certificates, folder);
  CurlHttpClientFactory factory{CurlHttpOptions{5000, certificates.ca_file}};
  // The answer's end is marked only by the close: each request reports a
  // reset, and its body stays in the document.
  std::unique_ptr<HttpClient> first = factory.Create();
  first->HTTPMethod("GET", server.Url());
  EXPECT_THAT(first->Document().Bytes(), HasSubstr("New, TLS"));

  std::unique_ptr<HttpClient> second = factory.Create();
  second->HTTPMethod("GET", server.Url());
  EXPECT_THAT(second->Document().Bytes(), HasSubstr("Reused, TLS"));
}

}  // namespace
}  // namespace qel
