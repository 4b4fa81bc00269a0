// A session whose environment names an https proxy speaks TLS to it. The
// proxy here is an in-process TLS server that answers requests in proxy
// form itself and forwards nothing: all that a request for an http URL
// needs of a proxy.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "platform/curl/curl_http_client_factory.h"
#include "platform/posix/posix_proxy_settings.h"
#include "testing/fakes/fake_platform.h"
#include "testing/net/local_http_server.h"
#include "testing/net/ports.h"
#include "testing/net/temp_dir.h"
#include "testing/net/test_certificates.h"
#include "transport/http_file_downloader.h"
#include "transport/qel_http_send.h"

namespace qel {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Property;
using ::testing::Throws;

// Runs the real curl-based client against an in-process TLS proxy. The proxy settings are read
// from a map in place of the process environment.
class HttpsProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Certificates are written into the temp folder, so each test gets its own set.
    certificates = net::MakeTestCertificates(folder.path());
    proxy = std::make_unique<net::LocalHttpServer>(certificates.server_certificate_file, certificates.server_key_file);
    // Every GET echoes its request target. A body of "proxied " plus the full URL therefore proves
    // the request reached the proxy in proxy form.
    proxy->routes().Get(".*", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content("proxied " + request.target, "text/plain");
    });
    proxy->Start();
    // The https scheme in http_proxy is what makes the client speak TLS to the proxy.
    environment["http_proxy"] = "https://127.0.0.1:" + std::to_string(proxy->port());
  }


  // Where nothing listens: only the proxy can answer.
  const std::string target = "http://127.0.0.1:" + std::to_string(net::FreeLoopbackPort()) + "/file";
  net::TempDir folder;
  net::TestCertificates certificates;
  std::unique_ptr<net::LocalHttpServer> proxy;
  std::map<std::string, std::string> environment;
  // Reads names from the map. An absent name gives nullopt, as an unset variable would.
  platform::PosixProxySettings settings{[this](const std::string& name) -> std::optional<std::string> {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  }};
};

// The connect event reports the proxy's address, not the target's. The client trusts the proxy
// through the test CA file.
TEST_F(HttpsProxyTest, RequestsGoToTheProxyOverTls) {
  platform::CurlHttpClientFactory http{platform::CurlHttpOptions{5000, certificates.ca_file}};
  testing::FakePlatform test{{.proxy = &settings, .http = &http}};
  TqelHttpSend session(test.platform);
  std::vector<std::string> connects;
  session.SetOnConnect([&](TqelHttpSend&, const std::string& value) { connects.push_back(value); });
  NameValueList lines;
  ASSERT_TRUE(session.GetText(target, lines));
  EXPECT_THAT(lines.Lines(), ElementsAre("proxied " + target));
  EXPECT_THAT(connects, ElementsAre("127.0.0.1:" + std::to_string(proxy->port())));
}

// The plain fetch also follows the proxy settings, and its file lands in the fake file system.
TEST_F(HttpsProxyTest, PlainFetchGoesToTheProxyOverTls) {
  platform::CurlHttpClientFactory http{platform::CurlHttpOptions{5000, certificates.ca_file}};
  testing::FakePlatform test{{.proxy = &settings, .http = &http}};
  TqelHTTPFileDownloader downloader(test.platform);
  ASSERT_TRUE(downloader.DownloadFileWithIE(target, "/file"));
  EXPECT_EQ(test.files.Content("/file"), "proxied " + target);
}

TEST_F(HttpsProxyTest, TheProxysCertificateIsVerified) {
  // This CA did not sign the proxy's certificate, so the handshake must fail.
  platform::CurlHttpClientFactory http{platform::CurlHttpOptions{5000, certificates.other_ca_file}};
  testing::FakePlatform test{{.proxy = &settings, .http = &http}};
  TqelHttpSend session(test.platform);
  NameValueList lines;
  EXPECT_THAT(
      [&] { session.GetText(target, lines); },
      Throws<platform::EHttpSocketError>(AllOf(
          Property(&platform::EHttpSocketError::ErrorCode, 10107),
          Property(&platform::EHttpSocketError::what,
                   HasSubstr("The secure connection to the proxy https://127.0.0.1:" + std::to_string(proxy->port()) +
                             " failed: the proxy's certificate could not be verified")))));
  // The handshake fails before any request reaches the proxy.
  EXPECT_TRUE(proxy->requests().empty());
}

}  // namespace
}  // namespace qel
