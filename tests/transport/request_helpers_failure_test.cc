// The request helpers on the real client against servers they cannot talk
// to: a refused connection, and a TLS server whose certificate no trusted
// authority signed. To the helpers both are socket failures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/curl/curl_http_client_factory.h"
#include "testing/fakes/fake_platform.h"
#include "testing/net/local_http_server.h"
#include "testing/net/ports.h"
#include "testing/net/temp_dir.h"
#include "testing/net/test_certificates.h"
#include "transport/qel_http_send.h"

namespace qel {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Property;
using ::testing::StartsWith;
using ::testing::Throws;

// One unreachable server. The description is a part of the expected message and is matched as a
// substring.
struct UnreachableCase {
  const char* name;
  bool untrusted_tls;
  int code;
  const char* description;  // a part of it
};

// Each case sets base_url: the refused case points at a free loopback port, the untrusted case at
// a TLS server.
class UnreachableServerTest : public ::testing::TestWithParam<UnreachableCase> {
 protected:
  void SetUp() override {
    if (!GetParam().untrusted_tls) {
      // Nothing listens on a port freshly reported free, so the connection is refused.
      base_url = "http://127.0.0.1:" + std::to_string(net::FreeLoopbackPort());
      return;
    }
    const net::TestCertificates certificates = net::MakeTestCertificates(folder.path());
    tls = std::make_unique<net::LocalHttpServer>(certificates.server_certificate_file, certificates.server_key_file);
    // GET and POST both answer, so any failure in this case comes from certificate verification,
    // not from a missing route.
    tls->routes().Get(".*", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("answer", "text/plain");
    });
    tls->routes().Post(".*", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("answer", "text/plain");
    });
    tls->Start();
    base_url = tls->Url("");
  }

  // Runs `helper` on a fresh session and expects the case's socket error,
  // raised after the socket-error event.
  void ExpectSocketError(const std::function<void(TqelHttpSend&)>& helper) {
    const UnreachableCase& c = GetParam();
    // A fresh session per helper keeps one helper's events out of the next check.
    TqelHttpSend session(test.platform);
    std::vector<std::string> events;
    session.SetOnSocketError([&](TqelHttpSend&, const std::string& value) { events.push_back(value); });
    EXPECT_THAT([&] { helper(session); },
                Throws<platform::EHttpSocketError>(
                    AllOf(Property(&platform::EHttpSocketError::ErrorCode, c.code),
                          Property(&platform::EHttpSocketError::what,
                                   AllOf(StartsWith("Synapse TCP/IP Socket error " + std::to_string(c.code) + ": "),
                                         HasSubstr(c.description))))));
    // Exactly one error event fires per failed call.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_THAT(events[0], StartsWith(std::to_string(c.code) + ","));
    EXPECT_THAT(events[0], HasSubstr(c.description));
  }

  net::TempDir folder;
  std::unique_ptr<net::LocalHttpServer> tls;
  std::string base_url;
  // The client gets no CA file, so the TLS case fails verification. The refused case never gets
  // that far.
  platform::CurlHttpClientFactory http{platform::CurlHttpOptions{2000, {}}};
  testing::FakePlatform test{{.http = &http}};
};

// The upload that reads a file gives false instead of raising, and neither the result list nor the
// error text changes.
TEST_P(UnreachableServerTest, FileUploadGivesFalseAndLeavesItsArgumentsAlone) {
  test.files.AddFile("/a.txt", "file bytes");
  TqelHttpSend session(test.platform);
  NameValueList result;
  result.Add("before");
  std::string error = "untouched";
  EXPECT_FALSE(session.PostFile(base_url + "/up", "upload", "/a.txt", result, error));
  EXPECT_THAT(result.Lines(), ElementsAre("before"));
  EXPECT_EQ(error, "untouched");
}

// The other helpers raise, and their output arguments keep their old content.
TEST_P(UnreachableServerTest, OtherHelpersRaiseTheSocketErrorAndLeaveTheirOutputAlone) {
  NameValueList lines;
  lines.Add("kept");
  ExpectSocketError([&](TqelHttpSend& session) { session.PostURL(base_url + "/form", "a=1", lines); });
  ExpectSocketError([&](TqelHttpSend& session) { session.GetText(base_url + "/text", lines); });
  ExpectSocketError([&](TqelHttpSend& session) { session.PostFile(base_url + "/up", "f", "a.txt", "x", lines); });
  EXPECT_THAT(lines.Lines(), ElementsAre("kept"));

  // The stream keeps its old bytes when the request fails.
  platform::MemoryStream response(std::string("old bytes"));
  ExpectSocketError([&](TqelHttpSend& session) { session.GetBinary(base_url + "/binary", response); });
  EXPECT_EQ(response.Bytes(), "old bytes");

  test.files.AddFile("/d/f.bin", "old");
  // GetFile creates the file before the request, so the old content is gone even though nothing
  // was received.
  ExpectSocketError([&](TqelHttpSend& session) { session.GetFile(base_url + "/file", "/d/f.bin"); });
  EXPECT_EQ(test.files.Content("/d/f.bin"), "") << "created empty, then left";
}

// The untrusted case raises with 10107 and the certificate text. Both cases still fire the error
// event.
INSTANTIATE_TEST_SUITE_P(
    Servers, UnreachableServerTest,
    ::testing::Values(UnreachableCase{"Refused", false, 10061, "Connection refused"},
                      UnreachableCase{"UntrustedTls", true, 10107, "the server's certificate could not be verified"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qel
