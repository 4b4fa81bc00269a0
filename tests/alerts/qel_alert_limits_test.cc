// The bounds of an alert's request on the real client, against a support
// server that floods its reply or drips it: the alert fails with the cause,
// within the deadline, and the reply is not kept.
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

  // Sends an alert into `result`; the error's cause, or "(no error)".
  std::string CauseOfFailedSend(NameValueList& result) {
    try {
      SendSupportAlert(context_, "VT EXPRESS", "0042", "KARU", "WEB_UPDATER", "FAILURE", "report", &result);
    } catch (const Exception& error) {
      const std::string message = error.Message();
      const std::size_t cause = message.find(kCauseStart);
      return cause == std::string::npos ? message : message.substr(cause + std::string(kCauseStart).size());
    }
    return "(no error)";
  }

  FaultServer server_;
  platform::CurlHttpClientFactory http_{platform::CurlHttpOptions{kWaitMs, {}}};
  testing::FakePlatform test_platform_{http_};
  AlertContext context_;
};

TEST_F(AlertLimitsTest, ReplyOverMaxReplyBytesFailsTheAlertAndIsNotKept) {
  for (const auto& script : {FaultServer::Endless(std::nullopt), FaultServer::Endless(std::uint64_t{300} << 20)}) {
    server_.SetScript(script);
    NameValueList result;
    result.Add("kept");
    EXPECT_EQ(CauseOfFailedSend(result), "The answer from \"" + server_.Url("/scripts/qelisapi.dll/alert") +
                                             "\" is longer than the allowed 4096 bytes.");
    EXPECT_EQ(result.Lines(), std::vector<std::string>{"kept"});
  }
}

TEST_F(AlertLimitsTest, DrippingReplyEndsAtTheDeadline) {
  server_.SetScript(FaultServer::Drip(200));
  NameValueList result;
  result.Add("kept");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CauseOfFailedSend(result), "Synapse TCP/IP Socket error 10060: Connection timed out");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kDeadlineMs) + std::chrono::seconds(5));
  EXPECT_EQ(result.Lines(), std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace qel
