// The bounds of an alert's request on the real client, against a support
// server that floods its reply or drips it: the alert fails with the cause,
// within the deadline, and the reply is not kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "alerts/qel_alert.h"
#include "platform/curl/curl_http_client_factory.h"
#include "platform/error.h"
#include "testing/net/fault_server.h"
#include "tests/alerts/alert_test_settings.h"

namespace qel {
namespace {

using ::testing::EndsWith;
using ::testing::ThrowsMessage;

using net::FaultServer;

constexpr int kMaxReplyBytes = 4096;
constexpr int kDeadlineMs = 1500;
// Longer than the deadline and than a drip's pause: only the deadline can
// end a dripping reply.
constexpr int kWaitMs = 5000;
constexpr char kCauseStart[] = "\rThe specific error message is: ";

class AlertLimitsTest : public ::testing::Test {
 protected:
  AlertLimitsTest() : context_(test_platform_.platform, Settings()) {}

  DeploymentSettings Settings() const {
    DeploymentSettings settings = testing::TestAlertSettings(server_.Url(""));
    settings.MaxReplyBytes = kMaxReplyBytes;
    settings.RequestDeadlineMs = kDeadlineMs;
    return settings;
  }

  // A send of an alert into `result`, for a matcher of what it raises.
  auto Sending(NameValueList& result) {
    return [this, &result] {
      SendSupportAlert(context_, "VT EXPRESS", "0042", "KARU", "WEB_UPDATER", "FAILURE", "report", &result);
    };
  }
  // The message of a failed alert whose cause is `cause`.
  static ::testing::Matcher<std::string> FailedFor(const std::string& cause) { return EndsWith(kCauseStart + cause); }

  FaultServer server_;
  platform::CurlHttpClientFactory http_{platform::CurlHttpOptions{kWaitMs, {}}};
  testing::FakePlatform test_platform_{{.http = &http_}};
  AlertContext context_;
};

TEST_F(AlertLimitsTest, ReplyOverMaxReplyBytesFailsTheAlertAndIsNotKept) {
  for (const auto& script : {FaultServer::Endless(std::nullopt), FaultServer::Endless(std::uint64_t{300} << 20)}) {
    server_.SetScript(script);
    NameValueList result;
    result.Add("kept");
    EXPECT_THAT(Sending(result),
                ThrowsMessage<Exception>(FailedFor("The answer from \"" + server_.Url("/scripts/qelisapi.dll/alert") +
                                                   "\" is longer than the allowed 4096 bytes.")));
    EXPECT_EQ(result.Lines(), std::vector<std::string>{"kept"});
  }
}

TEST_F(AlertLimitsTest, DrippingReplyEndsAtTheDeadline) {
  server_.SetScript(FaultServer::Drip(200));
  NameValueList result;
  result.Add("kept");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THAT(Sending(result),
              ThrowsMessage<Exception>(FailedFor("Synapse TCP/IP Socket error 10060: Connection timed out")));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kDeadlineMs) + std::chrono::seconds(5));
  EXPECT_EQ(result.Lines(), std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace qel
