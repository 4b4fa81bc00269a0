/*
 * Drives SendSupportAlert and TQELAlerter against a fake HTTP client factory whose queued
 * responses stand in for the support server's replies, and checks how the reply body is read. Each
 * test queues responses with AddResponse before it sends. The fake hands them out in order and
 * records every request, so a test can then inspect the method, URL, form body and transfer
 * limits. Replies are built with Token, which encrypts text under the key from the test passphrase
 * so that the sender's decryption accepts it. The fixture's context_ ties the fake platform to
 * test settings aimed at kBaseUrl.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alerts/qel_alert.h"
#include "platform/error.h"
#include "testing/fakes/fake_http_client.h"
#include "tests/alerts/alert_test_settings.h"
#include "utils/text_utils.h"
#include "utils/url_encoding.h"

namespace qel {
namespace {

using ::testing::EndsWith;
using ::testing::ThrowsMessage;

constexpr char kBaseUrl[] = "http://support.test";

// How the alert sender reads replies, with scripted answers.
class AlertReplyTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so http_ exists before test_platform_ stores its
  // address, and context_ comes last because it reads test_platform_.platform.
  AlertReplyTest()
      : test_platform_({.http = &http_}), context_(test_platform_.platform, testing::TestAlertSettings(kBaseUrl)) {}

  // Gives reply text the way the server would encrypt it. A new FakeClock on each call builds
  // every token from the same clock state.
  std::string Token(const std::string& text) {
    testing::FakeClock clock;
    return EncryptString(CryptoKeyFromPassphrase(testing::kTestPassphrase), clock, text);
  }

  testing::FakeHttpClientFactory http_;
  testing::FakePlatform test_platform_;
  AlertContext context_;
};

TEST_F(AlertReplyTest, FirstReplyLineIsFormDecodedWhateverTheStatus) {
  // 20 bytes of text: the token ends in one "=".
  const std::string token = Token("ACK-OK\r\nthanks a lot");
  // Only the first body line carries the token, and its decrypted text splits at the CRLF into
  // these two result lines.
  const std::vector<std::string> ack_lines = {"ACK-OK", "thanks a lot"};
  struct Case {
    std::string name;
    testing::FakeHttpResponse response;
    std::vector<std::string> lines;
  };
  // The cases vary how the token's '+' and '=' are escaped, and what follows the first line. A 500
  // status whose body still starts with the token, and later lines that are not valid escapes,
  // must still give the same two lines.
  const Case cases[] = {
      {"fully encoded", testing::FakeHttpResponse::Ok(UrlEncode(token)), ack_lines},
      {"only + encoded", testing::FakeHttpResponse::Ok(ReplaceAll(token, "+", "%2B")), ack_lines},
      {"lower-case escapes", testing::FakeHttpResponse::Ok(ReplaceAll(UrlEncode(token), "%3D", "%3d")), ack_lines},
      {"error status", testing::FakeHttpResponse::Status(500, "Internal Server Error", UrlEncode(token) + "\r\n<html>"),
       ack_lines},
      {"later lines ignored", testing::FakeHttpResponse::Ok(UrlEncode(token) + "\r\n%zz\r\n"), ack_lines},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One response is queued per case and taken by the send that follows it.
    http_.AddResponse(c.response);
    NameValueList result;
    SendSupportAlert(context_, "VT EXPRESS", "0042", "KARU", "WEB_UPDATER", "SUCCESS", "r", &result);
    EXPECT_EQ(result.Lines(), c.lines);
  }
}

// The first line is never a whole encoded token here: a bad escape comes before it, the token is
// cut to 20 characters, or the first line is empty and the token sits on the second.
TEST_F(AlertReplyTest, UnreadableFirstLineIsADecryptionFailure) {
  const std::string token = UrlEncode(Token("ACK-OK"));
  for (const std::string& body : {std::string("%G1") + token, token.substr(0, 20), std::string("\r\n") + token}) {
    SCOPED_TRACE(body);
    http_.AddResponse(testing::FakeHttpResponse::Ok(body));
    EXPECT_THAT([&] { SendSupportAlert(context_, "VT EXPRESS", "0042", "KARU", "WEB_UPDATER", "SUCCESS", "r"); },
                ThrowsMessage<Exception>(EndsWith("\rThe specific error message is: "
                                                  "Acknowledgement (decryption) failure from host.")));
  }
}

TEST_F(AlertReplyTest, SendIsBoundedByTheReplyLimits) {
  DeploymentSettings settings = testing::TestAlertSettings(kBaseUrl);
  // With a limit of 100 bytes, the bare token reply is accepted. The second reply adds CRLF plus
  // 100 bytes, so it is over the limit whatever the token's length.
  settings.MaxReplyBytes = 100;
  settings.RequestDeadlineMs = 1500;
  const AlertContext context(test_platform_.platform, settings);
  const std::string reply = UrlEncode(Token("ACK-OK"));
  http_.AddResponse(testing::FakeHttpResponse::Ok(reply));
  http_.AddResponse(testing::FakeHttpResponse::Ok(reply + "\r\n" + std::string(100, 'x')));

  NameValueList accepted;
  SendSupportAlert(context, "VT EXPRESS", "0042", "KARU", "WEB_UPDATER", "SUCCESS", "r", &accepted);
  EXPECT_EQ(accepted.Lines(), std::vector<std::string>{"ACK-OK"});
  NameValueList refused;
  // A refused reply must leave the caller's list as it was, so this line has to survive the throw.
  refused.Add("kept");
  EXPECT_THROW(SendSupportAlert(context, "VT EXPRESS", "0042", "KARU", "WEB_UPDATER", "SUCCESS", "r", &refused),
               Exception);
  EXPECT_EQ(refused.Lines(), std::vector<std::string>{"kept"});

  // Both requests, the accepted one and the refused one, hand the settings' byte limit and
  // deadline to the HTTP layer.
  platform::TransferLimits expected;
  expected.max_body_bytes = 100;
  expected.deadline_ms = 1500;
  ASSERT_EQ(http_.requests().size(), 2u);
  EXPECT_TRUE(http_.requests()[0].limits == expected);
  EXPECT_TRUE(http_.requests()[1].limits == expected);
}

TEST_F(AlertReplyTest, EachSendPostsOnceOnANewSession) {
  http_.AddResponse(testing::FakeHttpResponse::Ok(UrlEncode(Token("ACK-OK"))));
  http_.AddResponse(testing::FakeHttpResponse::Ok(UrlEncode(Token("ACK-OK"))));
  TQELAlerter alerter(context_);
  alerter.SendAlert("WEB_UPDATER", "SUCCESS", "one");
  alerter.SendAlert("WEB_UPDATER", "SUCCESS", "two");

  // Two clients for two sends shows that each SendAlert opens a new session rather than reusing
  // one.
  EXPECT_EQ(http_.clients_created(), 2);
  ASSERT_EQ(http_.requests().size(), 2u);
  for (const auto& request : http_.requests()) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "http://support.test/scripts/qelisapi.dll/alert");
    EXPECT_EQ(request.mime_type, "application/x-www-form-urlencoded");
    EXPECT_EQ(request.user_agent, "Mozilla/4.0+(compatible;+MSIE+6.0;+Windows+NT+5.1;+SV1)");
  }
  // The alert text is the last form field, so the second body ends with it.
  EXPECT_TRUE(http_.requests()[1].body.ends_with("&Client_Alert_Data=two"));
}

}  // namespace
}  // namespace qel
