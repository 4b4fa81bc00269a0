/*
 * Exercises SupportServer directly. It covers plain form uploads to the running-upload path, a
 * multi-mebibyte alert through the real curl client, the body-size limit for plain and chunked
 * posts, and a second server failing on a port already in use. Raw requests go through an httplib
 * client, so tests can choose the framing and read the exact status and body. The server's
 * Uploads() and Alerts() records show what it accepted.
 */
#include "testing/support_server/support_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "alerts/qel_alert.h"
#include "platform/curl/curl_http_client_factory.h"
#include "testing/fakes/fake_clock.h"
#include "tests/alerts/alert_test_settings.h"

namespace qel::testing {
namespace {

constexpr char kAlertPath[] = "/scripts/qelisapi.dll/alert";
constexpr char kUploadPath[] = "/scripts/qelisapi.dll/runningupload";
constexpr char kFormType[] = "application/x-www-form-urlencoded";

SupportServerSecrets TestSecrets() {
  return {CryptoKeyFromPassphrase(kTestPassphrase), kTestValidationValue, kTestAckText};
}

// The report of a long run: one log line for each of `files` files, with
// characters that the form encoding has to escape.
std::string LongReport(int files) {
  // At 50000 files, each line is already near 100 bytes before escaping, so the encoded alert
  // passes the 4 MiB the test asks for.
  std::string report = "CurrentVer=4.1.0.7\r\n**** UPDATER LOG ****\r\n";
  for (int i = 1; i <= files; ++i) {
    report += "01/02/2024 03:04:05:  Downloaded file" + std::to_string(i) + ".dat (" + std::to_string(i) + " of " +
              std::to_string(files) + ") to /opt/Vantrell\xC2\xAE Express/Updates/ & checked: 100%\r\n";
  }
  return report;
}

// Posts `body` in pieces with chunked transfer encoding, so the server
// learns its length only at the end.
httplib::Result PostChunked(httplib::Client& client, const std::string& path, const std::string& body) {
  // httplib calls the provider with the offset sent so far. It writes at most 64 KiB per call and
  // signals done once the offset reaches the end, at once for an empty body.
  return client.Post(
      path,
      [&body](std::size_t offset, httplib::DataSink& sink) {
        if (offset == body.size()) {
          sink.done();
          return true;
        }
        return sink.write(body.data() + offset, std::min<std::size_t>(64 * 1024, body.size() - offset));
      },
      kFormType);
}

TEST(SupportServerTest, RecordsStatusUploadsAndAnswersGotIt) {
  FakeClock clock;
  SupportServer server({CryptoKeyFromPassphrase(kTestPassphrase), kTestValidationValue, kTestAckText}, clock);
  server.Start();
  httplib::Client client("127.0.0.1", server.port());
  // The escaped apostrophe, the at sign and '+' check form decoding, and the empty PastVer must be
  // kept as a field with an empty value.
  const auto reply = client.Post("/scripts/qelisapi.dll/runningupload",
                                 "CurrentVer=4.1.0.7&PastVer=&LocalNum=0042&ProgCode=VT+EXPRESS&UnionCode=KARU"
                                 "&ActionCode=SCRIPT_UPDATER&ContactName=Ann+O%27Neil&ContactEMail=ann%40x.test",
                                 "application/x-www-form-urlencoded");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, "Got It\r\n");

  const auto uploads = server.Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"CurrentVer", "4.1.0.7"},   {"PastVer", ""},
      {"LocalNum", "0042"},        {"ProgCode", "VT EXPRESS"},
      {"UnionCode", "KARU"},       {"ActionCode", "SCRIPT_UPDATER"},
      {"ContactName", "Ann O'Neil"}, {"ContactEMail", "ann@x.test"}};
  // Fields are recorded as ordered name and value pairs, in the order they were posted.
  EXPECT_EQ(uploads[0].fields, fields);
  // An upload is not an alert, so the alert record stays empty.
  EXPECT_TRUE(server.Alerts().empty());
}

TEST(SupportServerTest, AlertOfSeveralMebibytesIsValidatedAndAcknowledged) {
  FakeClock server_clock;
  SupportServer server(TestSecrets(), server_clock);
  server.Start();
  // A 60-second time-out leaves room to send and decode several mebibytes.
  platform::CurlHttpClientFactory http({.timeout_ms = 60000, .ca_file = {}});
  FakePlatform client_platform({.http = &http});
  const AlertContext context(client_platform.platform, TestAlertSettings(server.BaseUrl()));
  const std::string report = LongReport(50000);

  NameValueList result;
  SendSupportAlert(context, "VT EXPRESS", "0042", "KARU", "WEB_UPDATER", "SUCCESS", report, &result);

  EXPECT_EQ(result.Lines(), (std::vector<std::string>{kTestAckText, "Alert received."}));
  const auto alerts = server.Alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_TRUE(alerts[0].valid);
  // 4 << 20 is 4194304 bytes.
  EXPECT_GT(alerts[0].body.size(), std::size_t{4} << 20) << "the alert is meant to be several MiB long";
  EXPECT_EQ(alerts[0].Field("Client_Alert_Data"), report);
  EXPECT_EQ(alerts[0].Field("App_Name"), "VT EXPRESS");
}

TEST(SupportServerTest, BodiesUpToTheLimitAreTakenAndLargerOnesRefusedWith413) {
  struct Case {
    const char* path;
    std::size_t size;
    bool chunked;
    bool taken;
    const char* message;
  };
  constexpr std::size_t kLimit = SupportServer::kMaxBodyBytes;
  const std::vector<Case> cases = {
      {kUploadPath, kLimit, false, true, "an upload of exactly the limit"},
      {kUploadPath, kLimit, true, true, "a chunked upload of exactly the limit"},
      {kUploadPath, kLimit + 1, false, false, "an upload one byte over the limit"},
      {kUploadPath, kLimit + 1, true, false, "a chunked upload one byte over the limit"},
      {kAlertPath, kLimit + 1, false, false, "an alert one byte over the limit"},
      {kAlertPath, 3 * kLimit, true, false, "a chunked alert far over the limit"},
  };
  FakeClock clock;
  SupportServer server(TestSecrets(), clock);
  server.Start();
  httplib::Client client("127.0.0.1", server.port());
  // The server decodes a whole body before it answers, which takes seconds
  // in a sanitizer build.
  client.set_read_timeout(std::chrono::seconds(60));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // "ContactName=" has 12 characters, so padding with c.size - 12 'x's makes the body exactly
    // c.size bytes.
    const std::string body = "ContactName=" + std::string(c.size - 12, 'x');
    const std::size_t uploads_before = server.Uploads().size();

    // Chunked posts tell the server the length only at the end, so the limit must hold while it
    // reads, not only from a declared length.
    const auto reply = c.chunked ? PostChunked(client, c.path, body) : client.Post(c.path, body, kFormType);

    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    const auto uploads = server.Uploads();
    EXPECT_TRUE(server.Alerts().empty()) << "no alert here may be recorded";
    if (c.taken) {
      EXPECT_EQ(reply->status, 200);
      EXPECT_EQ(reply->body, "Got It\r\n");
      ASSERT_EQ(uploads.size(), uploads_before + 1);
      // The recorded body is the whole request, and the decoded field is the padding alone.
      EXPECT_EQ(uploads.back().body.size(), c.size);
      EXPECT_EQ(uploads.back().Field("ContactName").size(), c.size - 12);
    } else {
      EXPECT_EQ(reply->status, 413);
      // The message states the limit, 16777216 bytes, which is 16 MiB.
      EXPECT_EQ(reply->body, "The request body is larger than 16777216 bytes.\r\n");
      // A refused request changes no record, whether it went to the upload path or the alert path.
      EXPECT_EQ(uploads.size(), uploads_before) << "a refused request is not recorded";
    }
  }
}

TEST(SupportServerTest, PortInUseIsReported) {
  FakeClock clock;
  SupportServer first({CryptoKeyFromPassphrase(kTestPassphrase), kTestValidationValue, kTestAckText}, clock);
  SupportServer second({CryptoKeyFromPassphrase(kTestPassphrase), kTestValidationValue, kTestAckText}, clock);
  // Start without an argument picks a free port and returns it, and the second server asking for
  // that port must throw.
  const int port = first.Start();
  EXPECT_THROW(second.Start(port), std::runtime_error);
}

}  // namespace
}  // namespace qel::testing
