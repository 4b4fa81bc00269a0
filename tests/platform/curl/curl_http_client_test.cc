/*
 * Tests the curl client and its plain URL fetch against servers on the loopback address. Proxy
 * environment variables are ignored, and an extra authority file is trusted. Verification failures
 * give readable messages. An explicitly set proxy carries http even for hosts in no_proxy and
 * tunnels https with CONNECT. OpenUrl announces the length, hands out the body in blocks, follows
 * redirects, and announces 0 for chunked or refused fetches. Each fixture starts its servers in
 * SetUp; the TLS fixtures first write certificates into a temporary folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/curl/curl_http_client_factory.h"
#include "testing/net/local_http_server.h"
#include "testing/net/ports.h"
#include "testing/net/temp_dir.h"
#include "testing/net/test_certificates.h"
#include "testing/net/tinyproxy_server.h"
#include "tests/platform/curl/status_log.h"

namespace qel::platform {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Gives a fixed body of the given length cycling through 'a' to 'z'; for example, length 28 gives
// "abc...zab". A body reassembled from blocks can then be compared byte for byte.
std::string Pattern(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
 public:
  // The third argument 1 overwrites any existing value; the destructor unsets the variable rather
  // than restoring an earlier value.
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
  ~ScopedEnvironment() { unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name passed in must outlive the object; the tests pass string
  // literals.
  const char* name_;
};

class CurlHttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.routes().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("hello world", "text/plain");
    });
    // /big?n=N answers N pattern bytes; std::stoul throws if n is missing or not a number.
    server.routes().Get("/big", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(Pattern(std::stoul(request.get_param_value("n"))), "application/octet-stream");
    });
    server.Start();
  }

  CurlHttpClientFactory factory{CurlHttpOptions{2000, {}}};
  net::LocalHttpServer server;
};

TEST_F(CurlHttpClientTest, ProxyEnvironmentVariablesDoNotRouteRequests) {
  // The proxy address is a loopback port from FreeLoopbackPort; the GET passing shows neither
  // variable routed the request there.
  const std::string dead = "http://127.0.0.1:" + std::to_string(net::FreeLoopbackPort());
  ScopedEnvironment http_proxy("http_proxy", dead);
  ScopedEnvironment all_proxy("ALL_PROXY", dead);
  std::unique_ptr<HttpClient> client = factory.Create();
  EXPECT_TRUE(client->HTTPMethod("GET", server.Url("/hello")));
  EXPECT_EQ(client->Document().Bytes(), "hello world");
}

class CurlTlsTest : public ::testing::Test {
 protected:
  void SetUp() override { certificates = net::MakeTestCertificates(folder.path()); }

  // The body of a GET through a client trusting `ca_file`; raises what the client raises.
  static std::string Get(const std::string& ca_file, net::LocalHttpServer& https) {
    // A new factory is made for each call, because the authority file is a factory option.
    CurlHttpClientFactory factory{CurlHttpOptions{2000, ca_file}};
    std::unique_ptr<HttpClient> client = factory.Create();
    client->SetRaiseExcept(true);
    client->HTTPMethod("GET", https.Url("/secret"));
    return client->Document().Bytes();
  }
  // The same GET, for a matcher of what it raises.
  static auto Getting(const std::string& ca_file, net::LocalHttpServer& https) {
    // ca_file is copied while https is captured by reference, so the server must outlive the
    // lambda's use inside EXPECT_THAT.
    return [ca_file, &https] { Get(ca_file, https); };
  }

  std::unique_ptr<net::LocalHttpServer> Serve(const std::string& certificate) {
    // Every server uses the same key with the chosen certificate, so the tests differ only in the
    // certificate presented.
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
  // The system store alone, an unrelated authority file and a certificate for another host all
  // give the same phrase. The wrong-host case also names the URL. A missing authority file gets
  // its own message quoting the path.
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
    // The plain server and the TLS server both echo the Via header, so the body shows whether a
    // proxy forwarded the request.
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
  // no_proxy lists the target host, yet the set proxy still carries the request. The body holds
  // the proxy's Via mark, and the first status report is the connect to the proxy.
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
  // The headers begin with the origin's status line, not the proxy's answer to CONNECT. The empty
  // Via shows the request passed through the tunnel untouched, and the proxy log shows the
  // CONNECT.
  EXPECT_EQ(client->Headers().front(), "HTTP/1.1 200 OK") << "the tunnel's own answer is not shown";
  EXPECT_EQ(client->Document().Bytes(), "via=");
  EXPECT_THAT(proxy.Log(), HasSubstr("CONNECT 127.0.0.1:" + std::to_string(https->port())));
}

TEST_F(CurlHttpClientTest, PlainFetchAnnouncesTheLengthAndHandsOutTheBody) {
  std::unique_ptr<UrlFetch> fetch =
      factory.OpenUrl({server.Url("/big?n=5000"), "Microsoft Internet Explorer", "", "", ""});
  EXPECT_EQ(fetch->AnnouncedLength(), 5000u);
  std::string body;
  // The body is read in 2048-byte blocks until an empty block; each block is at most the size
  // asked for, and together they equal the 5000-byte pattern.
  for (std::string block = fetch->Read(2048); !block.empty(); block = fetch->Read(2048)) {
    EXPECT_LE(block.size(), 2048u);
    body += block;
  }
  EXPECT_EQ(body, Pattern(5000));
  EXPECT_EQ(server.requests().back().Header("User-Agent"), "Microsoft Internet Explorer");
  EXPECT_EQ(server.requests().back().Header("Pragma"), "no-cache");
}

TEST_F(CurlHttpClientTest, PlainFetchFollowsRedirectsAndAnnouncesNothingWithoutALength) {
  // The fixture's server is stopped; this test uses its own server with redirect and chunked
  // routes.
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
  // The redirect is followed, so the announced length is that of the final 3000-byte answer.
  EXPECT_EQ(factory.OpenUrl({other.Url("/moved"), "", "", "", ""})->AnnouncedLength(), 3000u);
  // A chunked answer has no Content-Length, so 0 is announced.
  EXPECT_EQ(factory.OpenUrl({other.Url("/stream"), "", "", "", ""})->AnnouncedLength(), 0u);
  std::unique_ptr<UrlFetch> refused =
      factory.OpenUrl({"http://127.0.0.1:" + std::to_string(net::FreeLoopbackPort()) + "/", "", "", "", ""});
  EXPECT_EQ(refused->AnnouncedLength(), 0u);
  EXPECT_EQ(refused->Read(2048), "");
}

}  // namespace
}  // namespace qel::platform
