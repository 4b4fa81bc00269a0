#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "platform/curl/curl_http_client_factory.h"
#include "testing/net/fault_server.h"
#include "testing/net/local_http_server.h"
#include "testing/net/ports.h"
#include "testing/net/temp_dir.h"
#include "testing/net/test_certificates.h"
#include "testing/net/tinyproxy_server.h"
#include "tests/platform/curl/status_log.h"

namespace qel::platform {
namespace {

using net::FaultServer;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Property;
using ::testing::StrEq;
using ::testing::Throws;
using ::testing::ThrowsMessage;

std::string Pattern(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
  ~ScopedEnvironment() { unsetenv(name_); }

 private:
  const char* name_;
};

class CurlHttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.routes().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("hello world", "text/plain");
    });
    server.routes().Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content("got:" + request.body, "text/plain");
    });
    server.routes().Get("/big", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(Pattern(std::stoul(request.get_param_value("n"))), "application/octet-stream");
    });
    server.Start();
  }

  CurlHttpClientFactory factory{CurlHttpOptions{2000, {}}};
  net::LocalHttpServer server;
  StatusLog status;
};

TEST_F(CurlHttpClientTest, SendsTheRequestAsConfigured) {
  std::unique_ptr<HttpClient> client = factory.Create();
  client->SetUserAgent("Agent/1.0");
  client->Document().Write("a=1&b=2");
  client->SetMimeType("application/x-www-form-urlencoded");
  client->Headers().push_back("X-Extra: yes");
  ASSERT_TRUE(client->HTTPMethod("post", server.Url("/echo")));

  const net::ReceivedRequest request = server.requests().back();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body, "a=1&b=2");
  EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request.Header("Content-Length"), "7");
  EXPECT_EQ(request.Header("User-Agent"), "Agent/1.0");
  EXPECT_EQ(request.Header("X-Extra"), "yes");
  EXPECT_EQ(client->Headers().front(), "HTTP/1.1 200 OK");
  EXPECT_THAT(client->Headers(), ::testing::Contains("Content-Length: 11"));
  EXPECT_EQ(client->Document().Bytes(), "got:a=1&b=2");
  EXPECT_EQ(client->Document().Position(), 0u);
  EXPECT_EQ(client->DownloadSize(), 11);
}

TEST_F(CurlHttpClientTest, EmptyDocumentAndAgentSendNeitherBodyNorAgent) {
  std::unique_ptr<HttpClient> client = factory.Create();
  client->SetUserAgent("");
  ASSERT_TRUE(client->HTTPMethod("GET", server.Url("/hello")));
  const net::ReceivedRequest request = server.requests().back();
  EXPECT_EQ(request.Header("User-Agent"), "");
  EXPECT_EQ(request.Header("Content-Type"), "");
  EXPECT_EQ(request.Header("Content-Length"), "");
  EXPECT_EQ(request.Header("Connection"), "Keep-Alive");
}

TEST_F(CurlHttpClientTest, KeepsTheConnectionForTheNextRequestEvenAfterCloseSocket) {
  std::unique_ptr<HttpClient> client = factory.Create();
  status.Attach(*client);
  ASSERT_TRUE(client->HTTPMethod("GET", server.Url("/hello")));
  client->Clear();
  ASSERT_TRUE(client->HTTPMethod("GET", server.Url("/hello")));
  client->CloseSocket();
  client->Clear();
  ASSERT_TRUE(client->HTTPMethod("GET", server.Url("/hello")));
  EXPECT_EQ(client->Document().Bytes(), "hello world");
  // The close between requests is reported, and the connection waits in
  // the cache for the next request.
  const std::string connect = "connect 127.0.0.1:" + std::to_string(server.port());
  EXPECT_THAT(status.lines, ElementsAre(connect, "close"));
}

TEST_F(CurlHttpClientTest, WithoutKeepAliveEveryRequestConnects) {
  std::unique_ptr<HttpClient> client = factory.Create();
  client->SetKeepAlive(false);
  status.Attach(*client);
  ASSERT_TRUE(client->HTTPMethod("GET", server.Url("/hello")));
  ASSERT_TRUE(client->HTTPMethod("GET", server.Url("/hello")));
  const std::string connect = "connect 127.0.0.1:" + std::to_string(server.port());
  EXPECT_THAT(status.lines, ElementsAre(connect, "close", connect, "close"));
}

TEST_F(CurlHttpClientTest, BodyIsStoredInWholeBlocksAfterEachReadIsReported) {
  std::unique_ptr<HttpClient> client = factory.Create();
  std::set<std::int64_t> stored_seen;
  std::set<std::int64_t> sizes_seen;
  client->SetOnMonitor([&] {
    stored_seen.insert(client->ReceivedBodySize());
    sizes_seen.insert(client->DownloadSize());
  });
  ASSERT_TRUE(client->HTTPMethod("GET", server.Url("/big?n=150000")));
  EXPECT_EQ(client->Document().Bytes(), Pattern(150000));
  EXPECT_EQ(client->ReceivedBodySize(), 150000);
  EXPECT_THAT(stored_seen, ::testing::IsSubsetOf({0, 65536, 131072}));
  EXPECT_TRUE(stored_seen.count(131072));
  EXPECT_THAT(sizes_seen, ::testing::IsSubsetOf({0, 150000}));
}

TEST_F(CurlHttpClientTest, BodySinkReceivesTheBodyInsteadOfTheDocument) {
  std::unique_ptr<HttpClient> client = factory.Create();
  std::string received;
  std::vector<std::size_t> blocks;
  client->SetBodySink([&](std::string_view block) {
    received.append(block);
    blocks.push_back(block.size());
  });
  ASSERT_TRUE(client->HTTPMethod("GET", server.Url("/big?n=200000")));
  EXPECT_EQ(received, Pattern(200000));
  EXPECT_THAT(blocks, ElementsAre(65536, 65536, 65536, 3392));
  EXPECT_EQ(client->Document().Size(), 0u);
}

TEST_F(CurlHttpClientTest, ClosingFromAHookAbortsUnlessTheBodyIsComplete) {
  std::unique_ptr<HttpClient> client = factory.Create();
  client->SetRaiseExcept(true);
  status.Attach(*client);
  client->SetOnMonitor([&] {
    if (client->ReceivedBodySize() == 0 && client->DownloadSize() > 0) client->CloseSocket();
  });
  EXPECT_THAT([&] { client->HTTPMethod("GET", server.Url("/big?n=3000000")); },
              Throws<ESynapseError>(
                  AllOf(Property(&ESynapseError::ErrorCode, 10053),
                        Property(&ESynapseError::what,
                                 StrEq("Synapse TCP/IP Socket error 10053: Software caused connection abort")))));
  EXPECT_THAT(status.lines, ::testing::Contains("close"));
  EXPECT_EQ(status.lines.back(), "error 10053,Software caused connection abort");

  // A body that came in one read is complete when the hook closes.
  client->Clear();
  ASSERT_TRUE(client->HTTPMethod("GET", server.Url("/big?n=1000")));
  EXPECT_EQ(client->Document().Bytes(), Pattern(1000));
}

TEST_F(CurlHttpClientTest, RefusedConnectionIsSocketError10061) {
  std::unique_ptr<HttpClient> client = factory.Create();
  status.Attach(*client);
  const std::string url = "http://127.0.0.1:" + std::to_string(net::FreeLoopbackPort()) + "/x";
  EXPECT_FALSE(client->HTTPMethod("GET", url)) << "RaiseExcept is off by default";
  EXPECT_THAT(status.lines, ElementsAre("error 10061,Connection refused"));
  client->SetRaiseExcept(true);
  EXPECT_THROW(client->HTTPMethod("GET", url), ESynapseError);
}

TEST_F(CurlHttpClientTest, ProxyEnvironmentVariablesDoNotRouteRequests) {
  const std::string dead = "http://127.0.0.1:" + std::to_string(net::FreeLoopbackPort());
  ScopedEnvironment http_proxy("http_proxy", dead);
  ScopedEnvironment all_proxy("ALL_PROXY", dead);
  std::unique_ptr<HttpClient> client = factory.Create();
  EXPECT_TRUE(client->HTTPMethod("GET", server.Url("/hello")));
  EXPECT_EQ(client->Document().Bytes(), "hello world");
}

struct FaultCase {
  const char* name;
  FaultServer::Script script;
  int code;
  const char* document;  // what the client keeps of the body
};

class CurlFaultTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  FaultServer server;
  CurlHttpClientFactory factory{CurlHttpOptions{700, {}}};
};

TEST_P(CurlFaultTest, FailsWithTheSocketErrorAfterReportingIt) {
  const FaultCase& c = GetParam();
  server.SetScript(c.script);
  std::unique_ptr<HttpClient> client = factory.Create();
  client->SetRaiseExcept(true);
  StatusLog status;
  status.Attach(*client);
  EXPECT_THAT([&] { client->HTTPMethod("GET", server.Url("/file")); },
              Throws<ESynapseError>(AllOf(Property(&ESynapseError::ErrorCode, c.code),
                                          Property(&ESynapseError::what, HasSubstr("Synapse TCP/IP Socket error " +
                                                                                   std::to_string(c.code) + ": ")))));
  ASSERT_FALSE(status.lines.empty());
  EXPECT_THAT(status.lines.back(), ::testing::StartsWith("error " + std::to_string(c.code) + ","));
  if (c.document) {
    EXPECT_EQ(client->Document().Bytes(), c.document);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CurlFaultTest,
    ::testing::Values(
        FaultCase{"ResetMidBody", FaultServer::CutBody(100000, 30000, FaultServer::Ending::kReset), 10054, nullptr},
        FaultCase{"ClosedMidBody", FaultServer::CutBody(100000, 30000, FaultServer::Ending::kClose), 10054, nullptr},
        FaultCase{"BodyEndedOnlyByClose", FaultServer::BodyUntilClose("partial answer"), 10054, "partial answer"},
        FaultCase{"ClosedWithoutAnswer", {"", FaultServer::Ending::kClose}, 10054, ""},
        FaultCase{"StallBeforeBody", FaultServer::StallAfterHeaders(1000), 10060, ""},
        FaultCase{"StallMidBody", FaultServer::CutBody(100000, 5000, FaultServer::Ending::kStall), 10060, nullptr},
        FaultCase{"StallBeforeAnswer", {"", FaultServer::Ending::kStall}, 10060, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct AnswerCase {
  const char* name;
  FaultServer::Script script;
  const char* status_line;
  std::string body;
  std::int64_t download_size;
};

class CurlAnswerTest : public ::testing::TestWithParam<AnswerCase> {
 protected:
  FaultServer server;
  CurlHttpClientFactory factory{CurlHttpOptions{2000, {}}};
};

TEST_P(CurlAnswerTest, CompletesWhateverTheStatus) {
  const AnswerCase& c = GetParam();
  server.SetScript(c.script);
  std::unique_ptr<HttpClient> client = factory.Create();
  client->SetRaiseExcept(true);
  std::int64_t size_seen = 0;
  client->SetOnMonitor([&] { size_seen = std::max(size_seen, client->DownloadSize()); });
  ASSERT_TRUE(client->HTTPMethod("GET", server.Url("/file")));
  EXPECT_EQ(client->Headers().front(), c.status_line);
  EXPECT_EQ(client->Document().Bytes(), c.body);
  EXPECT_EQ(size_seen, c.download_size);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CurlAnswerTest,
    ::testing::Values(AnswerCase{"Chunked", FaultServer::Chunked(Pattern(70000), 5000), "HTTP/1.1 200 OK",
                                 Pattern(70000), 0},
                      AnswerCase{"NotFound", FaultServer::Status(404, "Not Found", "missing"),
                                 "HTTP/1.1 404 Not Found", "missing", 7},
                      AnswerCase{"ServerError", FaultServer::Status(500, "Internal Server Error", "oops"),
                                 "HTTP/1.1 500 Internal Server Error", "oops", 4}),
    [](const auto& info) { return std::string(info.param.name); });

class CurlTlsTest : public ::testing::Test {
 protected:
  void SetUp() override { certificates = net::MakeTestCertificates(folder.path()); }

  // The body of a GET through a client trusting `ca_file`; raises what the client raises.
  static std::string Get(const std::string& ca_file, net::LocalHttpServer& https) {
    CurlHttpClientFactory factory{CurlHttpOptions{2000, ca_file}};
    std::unique_ptr<HttpClient> client = factory.Create();
    client->SetRaiseExcept(true);
    client->HTTPMethod("GET", https.Url("/secret"));
    return client->Document().Bytes();
  }
  // The same GET, for a matcher of what it raises.
  static auto Getting(const std::string& ca_file, net::LocalHttpServer& https) {
    return [ca_file, &https] { Get(ca_file, https); };
  }

  std::unique_ptr<net::LocalHttpServer> Serve(const std::string& certificate) {
    auto https = std::make_unique<net::LocalHttpServer>(certificate, certificates.server_key_file);
    https->routes().Get("/secret", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("secret", "text/plain");
    });
    https->Start();
    return https;
  }

  net::TempDir folder;
  net::TestCertificates certificates;
};

TEST_F(CurlTlsTest, TrustsTheExtraAuthority) {
  auto https = Serve(certificates.server_certificate_file);
  EXPECT_EQ(Get(certificates.ca_file, *https), "secret");
}

TEST_F(CurlTlsTest, UnverifiablePeersFailWithAClearMessage) {
  auto https = Serve(certificates.server_certificate_file);
  auto wrong_host = Serve(certificates.wrong_host_certificate_file);
  const std::string unverified = "the server's certificate could not be verified";
  EXPECT_THAT(Getting("", *https), ThrowsMessage<Exception>(HasSubstr(unverified))) << "system store only";
  EXPECT_THAT(Getting(certificates.other_ca_file, *https), ThrowsMessage<Exception>(HasSubstr(unverified)));
  EXPECT_THAT(Getting(certificates.ca_file, *wrong_host), ThrowsMessage<Exception>(HasSubstr(unverified)));
  EXPECT_THAT(Getting(certificates.ca_file, *wrong_host),
              ThrowsMessage<Exception>(HasSubstr("The secure connection to https://127.0.0.1:")));
  EXPECT_THAT(Getting(folder.File("missing.pem"), *https),
              ThrowsMessage<Exception>(HasSubstr("the certificate authorities file \"" + folder.File("missing.pem") +
                                                 "\" could not be loaded")));
}

class CurlProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    certificates = net::MakeTestCertificates(folder.path());
    https = std::make_unique<net::LocalHttpServer>(certificates.server_certificate_file, certificates.server_key_file);
    for (net::LocalHttpServer* server : {&http, https.get()}) {
      server->routes().Get("/via", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("via=" + request.get_header_value("Via"), "text/plain");
      });
      server->Start();
    }
  }

  net::TempDir folder;
  net::TestCertificates certificates;
  net::LocalHttpServer http;
  std::unique_ptr<net::LocalHttpServer> https;
  net::TinyproxyServer proxy;
};

TEST_F(CurlProxyTest, HttpGoesThroughTheProxyEvenForBypassedHosts) {
  ScopedEnvironment no_proxy("no_proxy", "127.0.0.1,localhost");
  CurlHttpClientFactory factory{CurlHttpOptions{5000, {}}};
  std::unique_ptr<HttpClient> client = factory.Create();
  client->SetRaiseExcept(true);
  client->SetProxyHost(proxy.host());
  client->SetProxyPort(std::to_string(proxy.port()));
  StatusLog status;
  status.Attach(*client);
  ASSERT_TRUE(client->HTTPMethod("GET", http.Url("/via")));
  EXPECT_THAT(client->Document().Bytes(), HasSubstr("tinyproxy"));
  EXPECT_EQ(status.lines.front(), "connect " + proxy.HostAndPort());
}

TEST_F(CurlProxyTest, HttpsTunnelsThroughTheProxy) {
  CurlHttpClientFactory factory{CurlHttpOptions{5000, certificates.ca_file}};
  std::unique_ptr<HttpClient> client = factory.Create();
  client->SetRaiseExcept(true);
  client->SetProxyHost(proxy.host());
  client->SetProxyPort(std::to_string(proxy.port()));
  ASSERT_TRUE(client->HTTPMethod("GET", https->Url("/via")));
  EXPECT_EQ(client->Headers().front(), "HTTP/1.1 200 OK") << "the tunnel's own answer is not shown";
  EXPECT_EQ(client->Document().Bytes(), "via=");
  EXPECT_THAT(proxy.Log(), HasSubstr("CONNECT 127.0.0.1:" + std::to_string(https->port())));
}

TEST_F(CurlHttpClientTest, PlainFetchAnnouncesTheLengthAndHandsOutTheBody) {
  std::unique_ptr<UrlFetch> fetch =
      factory.OpenUrl({server.Url("/big?n=5000"), "Microsoft Internet Explorer", "", "", ""});
  EXPECT_EQ(fetch->AnnouncedLength(), 5000u);
  std::string body;
  for (std::string block = fetch->Read(2048); !block.empty(); block = fetch->Read(2048)) {
    EXPECT_LE(block.size(), 2048u);
    body += block;
  }
  EXPECT_EQ(body, Pattern(5000));
  EXPECT_EQ(server.requests().back().Header("User-Agent"), "Microsoft Internet Explorer");
  EXPECT_EQ(server.requests().back().Header("Pragma"), "no-cache");
}

TEST_F(CurlHttpClientTest, PlainFetchFollowsRedirectsAndAnnouncesNothingWithoutALength) {
  server.Stop();
  net::LocalHttpServer other;
  other.routes().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/big?n=3000");
  });
  other.routes().Get("/big", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(Pattern(3000), "application/octet-stream");
  });
  other.routes().Get("/stream", [](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
      sink.write("abc", 3);
      sink.done();
      return true;
    });
  });
  other.Start();
  EXPECT_EQ(factory.OpenUrl({other.Url("/moved"), "", "", "", ""})->AnnouncedLength(), 3000u);
  EXPECT_EQ(factory.OpenUrl({other.Url("/stream"), "", "", "", ""})->AnnouncedLength(), 0u);
  std::unique_ptr<UrlFetch> refused =
      factory.OpenUrl({"http://127.0.0.1:" + std::to_string(net::FreeLoopbackPort()) + "/", "", "", "", ""});
  EXPECT_EQ(refused->AnnouncedLength(), 0u);
  EXPECT_EQ(refused->Read(2048), "");
}

}  // namespace
}  // namespace qel::platform
