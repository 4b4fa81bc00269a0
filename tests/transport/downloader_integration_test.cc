/*
 * Integration tests for the HTTP file downloader, run against a scripted fault server, a local
 * nginx with generated certificates and a tinyproxy. Each test builds a RealDownloader, which
 * joins the curl client and POSIX file access through a fake platform. It then downloads into a
 * temporary folder and checks the saved bytes, the progress and connect events, and the exception
 * raised on failure. Failing cases also check that no file is left at the target path.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/curl/curl_http_client_factory.h"
#include "platform/posix/posix_files.h"
#include "testing/net/fault_server.h"
#include "testing/net/nginx_server.h"
#include "testing/net/temp_dir.h"
#include "testing/net/test_certificates.h"
#include "testing/net/tinyproxy_server.h"
#include "testing/fakes/fake_platform.h"
#include "transport/http_file_downloader.h"

namespace qel {
namespace {

using net::FaultServer;
using ::testing::HasSubstr;
using ::testing::Property;
using ::testing::StartsWith;
using ::testing::Throws;
using ::testing::ThrowsMessage;

// Builds a repeating run of the digits 0 to 9, so a length of 12 gives "012345678901". A misplaced
// or dropped block then shows up as a content mismatch.
std::string Pattern(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>('0' + i % 10);
  return bytes;
}

// Reads the whole file as binary so that CR/LF pairs survive. A file that cannot be opened yields
// an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The temporary stream is closed at the end of the statement, which flushes the content before the
// caller goes on to use the file. An existing file is truncated.
void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// A downloader on the real client and real files in a temporary folder.
class RealDownloader {
 public:
  // Fields are initialized in declaration order. The fake platform holds pointers to files and
  // http, and the downloader takes the fake's platform, so this member order must be kept.
  explicit RealDownloader(platform::CurlHttpOptions options) : http(std::move(options)) {}

  // Path of the given name inside this downloader's own temporary folder.
  std::string Target(const std::string& name) const { return folder.File(name); }

  net::TempDir folder;
  platform::PosixFiles files;
  platform::CurlHttpClientFactory http;
  testing::FakePlatform test{{.files = &files, .http = &http}};
  TqelHTTPFileDownloader downloader{test.platform};
};

// One scripted server failure. The name becomes the test's suffix, and message_start must be the
// start of the exception message.
struct FaultCase {
  const char* name;
  FaultServer::Script script;
  const char* message_start;
};

class DownloadFaultTest : public ::testing::TestWithParam<FaultCase> {};

// The target already holds an older file, so the final check shows that a failed download removes
// even that file, not just a partial one.
TEST_P(DownloadFaultTest, RaisesAndLeavesNoFileBehind) {
  const FaultCase& c = GetParam();
  FaultServer server;
  server.SetScript(c.script);
  RealDownloader real(platform::CurlHttpOptions{700, {}});
  const std::string target = real.Target("file.bin");
  WriteFile(target, "an older file");
  EXPECT_THAT([&] { real.downloader.DownloadFile(server.Url("/file.bin"), target, nullptr); },
              ThrowsMessage<Exception>(StartsWith(c.message_start)));
  EXPECT_FALSE(std::filesystem::exists(target));
}

// Expected message for both stall cases, where the server never finishes answering.
const char kNoConnection[] =
    "No connection to internet.  A firewall may be preventing connection to the internet from this application.";

// The generator names each instance after FaultCase::name, so names must be unique and valid test
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Faults, DownloadFaultTest,
    ::testing::Values(
        FaultCase{"ResetMidBody", FaultServer::CutBody(300000, 100000, FaultServer::Ending::kReset),
                  "Synapse TCP/IP Socket error 10054: Connection reset by peer"},
        FaultCase{"ClosedMidBody", FaultServer::CutBody(300000, 100000, FaultServer::Ending::kClose),
                  "Synapse TCP/IP Socket error 10054: Connection reset by peer"},
        FaultCase{"BodyEndedOnlyByClose", FaultServer::BodyUntilClose(Pattern(5000)),
                  "Synapse TCP/IP Socket error 10054: Connection reset by peer"},
        FaultCase{"StallMidBody", FaultServer::CutBody(300000, 70000, FaultServer::Ending::kStall), kNoConnection},
        FaultCase{"StallBeforeAnswer", {"", FaultServer::Ending::kStall}, kNoConnection},
        FaultCase{"NotFound", FaultServer::Status(404, "Not Found", "<html>missing</html>"),
                  "Unable to get file at location: \"http://127.0.0.1:"},
        FaultCase{"ServerError", FaultServer::Status(500, "Internal Server Error", "<html>oops</html>"),
                  "Unable to get file at location: \"http://127.0.0.1:"}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected message is the quoted URL, then a bare CR, then the raw status line and every
// header, each ending in CR LF. Here Content-Length is 4, the length of the "gone" body.
TEST(DownloadFaultTest, NotFoundMessageCarriesUrlAndHeaders) {
  FaultServer server;
  server.SetScript(FaultServer::Status(404, "Not Found", "gone"));
  RealDownloader real(platform::CurlHttpOptions{2000, {}});
  const std::string url = server.Url("/missing.exe");
  EXPECT_THAT([&] { real.downloader.DownloadFile(url, real.Target("missing.exe"), nullptr); },
              ThrowsMessage<Exception>("Unable to get file at location: \"" + url +
                                       "\"\rHTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nContent-Type: text/html\r\n"
                                       "Connection: close\r\n"));
}

// A chunked answer announces no total length. The body must still be saved whole, but no progress
// event may fire.
TEST(DownloadFaultTest, ChunkedBodyIsSavedWithoutProgress) {
  FaultServer server;
  server.SetScript(FaultServer::Chunked(Pattern(100000), 7000));
  RealDownloader real(platform::CurlHttpOptions{2000, {}});
  int events = 0;
  real.downloader.SetOnDownloadProgress([&](TqelHTTPFileDownloader&, std::int32_t, std::int32_t) { ++events; });
  ASSERT_TRUE(real.downloader.DownloadFile(server.Url("/c"), real.Target("c"), nullptr));
  EXPECT_EQ(ReadFile(real.Target("c")), Pattern(100000));
  EXPECT_EQ(events, 0);
}

class NginxDownloadTest : public ::testing::Test {
 protected:
  // Certificates are generated before nginx starts, because nginx is given the server certificate
  // and key files. The two served files are written into its root, 1500000 pattern bytes and a
  // short ini.
  void SetUp() override {
    certificates = net::MakeTestCertificates(certs.path());
    nginx = std::make_unique<net::NginxServer>(
        net::NginxOptions{certificates.server_certificate_file, certificates.server_key_file});
    WriteFile(nginx->root() + "/setup.exe", Pattern(1500000));
    WriteFile(nginx->root() + "/small.ini", "app.exe=7\r\nFOUNDIT\r\n");
  }

  net::TempDir certs;
  net::TestCertificates certificates;
  std::unique_ptr<net::NginxServer> nginx;
};

// The same target is reused for HTTP and then HTTPS, and events are cleared each round. Every
// event must report the full size, a non-decreasing count and a multiple of 65536. So no event
// lands on the final 1500000, since 22 × 65536 = 1441792 and the remaining 58208 bytes report
// nothing.
TEST_F(NginxDownloadTest, DownloadsOverHttpAndHttpsWithProgress) {
  RealDownloader real(platform::CurlHttpOptions{5000, certificates.ca_file});
  std::vector<std::pair<std::int32_t, std::int32_t>> events;
  real.downloader.SetOnDownloadProgress(
      [&](TqelHTTPFileDownloader&, std::int32_t total, std::int32_t sent) { events.emplace_back(total, sent); });
  for (const std::string& url : {nginx->HttpUrl("/setup.exe"), nginx->HttpsUrl("/setup.exe")}) {
    events.clear();
    ASSERT_TRUE(real.downloader.DownloadFile(url, real.Target("setup.exe"), nullptr)) << url;
    EXPECT_EQ(ReadFile(real.Target("setup.exe")), Pattern(1500000)) << url;
    ASSERT_FALSE(events.empty());
    std::int32_t previous = 0;
    for (const auto& [total, sent] : events) {
      EXPECT_EQ(total, 1500000);
      EXPECT_GE(sent, previous);
      EXPECT_EQ(sent % 65536, 0);
      previous = sent;
    }
  }
}

// The handler cancels on the first progress event and closes the socket. The expected outcome is
// socket error 10053 with the partial file deleted.
TEST_F(NginxDownloadTest, CancellingFromAProgressEventDeletesTheFile) {
  RealDownloader real(platform::CurlHttpOptions{5000, {}});
  real.downloader.SetOnDownloadProgress([&](TqelHTTPFileDownloader& sender, std::int32_t, std::int32_t) {
    sender.CancelDownload = true;
    sender.CloseSocket();
  });
  EXPECT_THAT([&] { real.downloader.DownloadFile(nginx->HttpUrl("/setup.exe"), real.Target("setup.exe"), nullptr); },
              Throws<platform::EHttpSocketError>(Property(&platform::EHttpSocketError::ErrorCode, 10053)));
  EXPECT_FALSE(std::filesystem::exists(real.Target("setup.exe")));

  // The downloader stays usable.
  real.downloader.SetOnDownloadProgress(nullptr);
  // A later download on the same object must succeed, so cancelling must not leave the downloader
  // stuck.
  EXPECT_TRUE(real.downloader.DownloadFile(nginx->HttpUrl("/small.ini"), real.Target("small.ini"), nullptr));
}

// No CA file is passed, so nginx's generated certificate cannot be verified. The download must
// fail and leave no file.
TEST_F(NginxDownloadTest, UnverifiedServerFailsTheDownload) {
  RealDownloader real(platform::CurlHttpOptions{5000, {}});
  EXPECT_THAT([&] { real.downloader.DownloadFile(nginx->HttpsUrl("/small.ini"), real.Target("small.ini"), nullptr); },
              ThrowsMessage<Exception>(HasSubstr("certificate could not be verified")));
  EXPECT_FALSE(std::filesystem::exists(real.Target("small.ini")));
}

// The proxy is set only on the fake platform, never in the curl options. OnConnect must report the
// proxy's host and port once for each download, and the HTTPS request must reach nginx's HTTPS
// port through a CONNECT tunnel.
TEST_F(NginxDownloadTest, DownloadsThroughTheSystemProxy) {
  net::TinyproxyServer proxy;
  RealDownloader real(platform::CurlHttpOptions{5000, certificates.ca_file});
  real.test.proxy.Set(proxy.HostAndPort());
  std::vector<std::string> connects;
  real.downloader.SetOnConnect([&](TqelHttpSend&, const std::string& value) { connects.push_back(value); });
  ASSERT_TRUE(real.downloader.DownloadFile(nginx->HttpUrl("/small.ini"), real.Target("a.ini"), nullptr));
  ASSERT_TRUE(real.downloader.DownloadFile(nginx->HttpsUrl("/small.ini"), real.Target("b.ini"), nullptr));
  EXPECT_EQ(connects, (std::vector<std::string>{proxy.HostAndPort(), proxy.HostAndPort()}));
  EXPECT_THAT(proxy.Log(), HasSubstr("CONNECT 127.0.0.1:" + std::to_string(nginx->https_port())));
  EXPECT_EQ(ReadFile(real.Target("b.ini")), "app.exe=7\r\nFOUNDIT\r\n");
}

// This path must report progress in steps of at most 2048 bytes. That gives at least 1500000 /
// 2048 = 732 events for the file.
TEST_F(NginxDownloadTest, PlainFetchDownloadsInSmallBlocks) {
  RealDownloader real(platform::CurlHttpOptions{5000, certificates.ca_file});
  std::int32_t last = 0;
  int events = 0;
  real.downloader.SetOnDownloadProgress([&](TqelHTTPFileDownloader&, std::int32_t total, std::int32_t sent) {
    EXPECT_EQ(total, 1500000);
    EXPECT_LE(sent - last, 2048);
    last = sent;
    ++events;
  });
  EXPECT_TRUE(real.downloader.DownloadFileWithIE(nginx->HttpsUrl("/setup.exe"), real.Target("ie.exe")));
  EXPECT_EQ(ReadFile(real.Target("ie.exe")), Pattern(1500000));
  EXPECT_GE(events, 1500000 / 2048);
  // The status is not examined: an error page of announced length counts.
  real.downloader.SetOnDownloadProgress(nullptr);
  // The absent file yields nginx's 404 page, which is saved and still counts as success.
  EXPECT_TRUE(real.downloader.DownloadFileWithIE(nginx->HttpUrl("/absent"), real.Target("absent")));
  EXPECT_THAT(ReadFile(real.Target("absent")), HasSubstr("404 Not Found"));
}

// The first call passes a full Windows path and an upper-case key, yet expects a match with the
// server's app.exe=7. So the expected lookup ignores the directory and letter case. A local 6
// against the server's 7 must report the file as not current.
TEST_F(NginxDownloadTest, IsFileCurrentComparesWithTheServer) {
  RealDownloader real(platform::CurlHttpOptions{5000, {}});
  WriteFile(real.Target("status.ini"), "APP.EXE=7\r\n");
  EXPECT_TRUE(real.downloader.IsFileCurrent(nginx->HttpUrl("/small.ini"), real.Target("server.ini"),
                                            real.Target("status.ini"), "C:\\tools\\app.exe"));
  WriteFile(real.Target("status.ini"), "APP.EXE=6\r\n");
  EXPECT_FALSE(real.downloader.IsFileCurrent(nginx->HttpUrl("/small.ini"), real.Target("server.ini"),
                                             real.Target("status.ini"), "app.exe"));
}

}  // namespace
}  // namespace qel
