/*
 * Runs the alert sender end to end, using the real curl HTTP client against an in-process
 * SupportServer on loopback that validates and records each alert and can be told to misbehave.
 * Tests build an AlertContext from settings aimed at the server's BaseUrl and send through
 * SendSupportAlert or TQELAlerter. They then read server_.Alerts() to check the form body field by
 * field, or match a thrown Exception's message. That message is the app name, then kFixedText,
 * then a cause. The server holds the same key, validation value and acknowledgement text as the
 * client settings, so a normal send gets the acknowledgement lines back.
 */
#include "alerts/qel_alert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/curl/curl_http_client_factory.h"
#include "platform/error.h"
#include "testing/support_server/support_server.h"
#include "tests/alerts/alert_test_settings.h"

namespace qel {
namespace {

using ::testing::AllOf;
using ::testing::AllOfArray;
using ::testing::HasSubstr;
using ::testing::Matcher;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

using testing::SupportServerFault;

// Tests build expected messages by concatenating this text, so its exact spacing and the \r before
// the last sentence must match the sender's text.
constexpr char kFixedText[] =
    " (a Quellwright application) cannot send a message to Quellwright Servers to pass a message about your "
    "application.  If you have a firewall, please allow this application to communicate with the internet.\r"
    "The specific error message is: ";

// The real HTTP client against the reference support server on 127.0.0.1.
class AlertTest : public ::testing::Test {
 protected:
  // The client's time-out is short: the no-answer case waits for it.
  AlertTest()
      : http_({.timeout_ms = 1000, .ca_file = {}}),
        test_platform_({.http = &http_}),
        server_(ServerSecrets(), server_clock_) {
    // The server is started before any test asks for BaseUrl to build a context.
    server_.Start();
    // A hold of 3000 ms outlasts the client's 1000 ms time-out, so the kNoAnswer case ends on the
    // client's side.
    server_.SetNoAnswerHold(std::chrono::milliseconds(3000));
  }

  // These are the same three values the client's test settings hold, so alerts validate and
  // replies decrypt.
  static testing::SupportServerSecrets ServerSecrets() {
    return {CryptoKeyFromPassphrase(testing::kTestPassphrase), testing::kTestValidationValue, testing::kTestAckText};
  }

  AlertContext Context(DeploymentSettings settings) { return AlertContext(test_platform_.platform, settings); }
  AlertContext Context() { return Context(testing::TestAlertSettings(server_.BaseUrl())); }

  // Declaration order matters here: http_ comes before test_platform_, which takes its address,
  // and server_clock_ comes before server_, which uses it.
  platform::CurlHttpClientFactory http_;
  testing::FakePlatform test_platform_;
  testing::FakeClock server_clock_;
  testing::SupportServer server_;
};

TEST_F(AlertTest, AcknowledgedAlertCarriesTheEightFieldsInOrder) {
  const AlertContext context = Context();
  NameValueList result;
  result.Add("left over");
  // The text mixes CRLF, form metacharacters and non-ASCII bytes, to check that the data field is
  // escaped and comes back intact.
  SendSupportAlert(context, "VT EXPRESS", "0042", "KARU", "WEB_UPDATER", "SUCCESS",
                   "line 1\r\n&=+/~ \xC3\xAB", &result);

  // The pre-filled "left over" line is gone, so the reply replaces the list's contents rather than
  // adding to them.
  EXPECT_EQ(result.Lines(), (std::vector<std::string>{"ACK-OK", "Alert received."}));
  const auto alerts = server_.Alerts();
  ASSERT_EQ(alerts.size(), 1u);
  const auto& alert = alerts[0];
  EXPECT_TRUE(alert.valid);
  EXPECT_EQ(alert.user_agent, "Mozilla/4.0+(compatible;+MSIE+6.0;+Windows+NT+5.1;+SV1)");
  EXPECT_EQ(alert.content_type, "application/x-www-form-urlencoded");
  // The fields come in a fixed order. The local time comes from the fake platform clock, with '/'
  // escaped as %2F, ':' as %3A and blanks as '+'.
  const std::string expected_start =
      "Local_Time=01%2F02%2F2024+03%3A04%3A05&Union_Code=KARU&Local_Code=0042&App_Name=VT+EXPRESS"
      "&Client_Alert_Code=WEB_UPDATER&Client_Alert_Sub_Code=SUCCESS&Valid=";
  // Valid's value depends on the clock and key, so only the part of the body before it is compared
  // exactly.
  EXPECT_EQ(alert.body.substr(0, expected_start.size()), expected_start);
  // Client_Alert_Data is the last field, and even '~' is escaped, as %7E.
  EXPECT_TRUE(alert.body.ends_with("&Client_Alert_Data=line+1%0D%0A%26%3D%2B%2F%7E+%C3%AB")) << alert.body;
  EXPECT_EQ(alert.Field("Valid").size(), 44u);
  // The server's decoding must give back exactly the bytes that were sent.
  EXPECT_EQ(alert.Field("Client_Alert_Data"), "line 1\r\n&=+/~ \xC3\xAB");
}

TEST_F(AlertTest, EmptyTextsStillSendEveryField) {
  const AlertContext context = Context();
  TQELAlerter alerter(context);
  // The alerter has no app, local or union code set, and the codes and text are empty, yet every
  // field is still sent with an empty value.
  alerter.SendAlert("", "", "");

  EXPECT_EQ(alerter.ResultStrings().Lines(), (std::vector<std::string>{"ACK-OK", "Alert received."}));
  const auto alerts = server_.Alerts();
  ASSERT_EQ(alerts.size(), 1u);
  const std::string& body = alerts[0].body;
  EXPECT_TRUE(body.starts_with("Local_Time=01%2F02%2F2024+03%3A04%3A05&Union_Code=&Local_Code=&App_Name="
                               "&Client_Alert_Code=&Client_Alert_Sub_Code=&Valid="))
      << body;
  EXPECT_TRUE(body.ends_with("&Client_Alert_Data=")) << body;
}

TEST_F(AlertTest, EachSendCarriesAFreshToken) {
  // With the platform clock advancing 1 ms on its own, the two sends see different clock states
  // and must produce different tokens.
  test_platform_.clock.SetAutoAdvance(std::chrono::milliseconds(1));
  const AlertContext context = Context();
  TQELAlerter alerter(context);
  alerter.SendAlert("WEB_UPDATER", "SUCCESS", "first");
  alerter.SendAlert("WEB_UPDATER", "SUCCESS", "second");

  const auto alerts = server_.Alerts();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_TRUE(alerts[0].valid && alerts[1].valid);
  EXPECT_EQ(alerts[1].Field("Valid").size(), 44u);
  EXPECT_NE(alerts[0].Field("Valid"), alerts[1].Field("Valid"));
}

TEST_F(AlertTest, ServerFailuresGiveTheCauseAndKeepTheListWhenNoReplyCame) {
  struct Case {
    SupportServerFault fault;
    std::string cause_start;
    bool reply_arrived;
  };
  // kWrongCase is the only fault whose message has no "(decryption)": there the reply decrypts but
  // does not match. The first two faults fail before any reply body arrives.
  const Case cases[] = {
      {SupportServerFault::kNoAnswer, "Synapse TCP/IP Socket error 10060", false},
      {SupportServerFault::kResetConnection, "Synapse TCP/IP Socket error 10054", false},
      {SupportServerFault::kEmptyBody, "Acknowledgement (decryption) failure from host.", true},
      {SupportServerFault::kWrongCase, "Acknowledgement failure from host.", true},
      // Another key garbles every byte, the count byte included (with these
      // two keys it claims more than a block holds).
      {SupportServerFault::kOtherKey, "Acknowledgement (decryption) failure from host.", true},
      {SupportServerFault::kUnencodedPlus, "Acknowledgement (decryption) failure from host.", true},
  };
  const AlertContext context = Context();
  TQELAlerter alerter(context);
  // The app name leads every failure message, as the matcher expects.
  alerter.SetAppName("VT EXPRESS");
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    server_.SetFault(c.fault);
    NameValueList result;
    result.Add("kept");
    EXPECT_THAT([&] { alerter.SendAlert("WEB_UPDATER", "FAILURE", "report", result); },
                ThrowsMessage<Exception>(StartsWith(std::string("VT EXPRESS") + kFixedText + c.cause_start)));
    // A failed send that still got a body back overwrites the list. A connection failure leaves
    // the "kept" line alone.
    EXPECT_EQ(result.Lines() == std::vector<std::string>{"kept"}, !c.reply_arrived) << result.Text();
  }
  // After every fault, the same alerter still sends successfully, so a failure does not leave it
  // unusable.
  server_.SetFault(SupportServerFault::kNone);
  alerter.SendAlert("WEB_UPDATER", "SUCCESS", "report");
  EXPECT_EQ(alerter.ResultStrings()[0], "ACK-OK");
}

TEST_F(AlertTest, UnreachableServerFailsAndKeepsTheList) {
  const std::string base_url = server_.BaseUrl();
  // Stopping the server frees the port, so the URL saved beforehand points at nothing that
  // listens.
  server_.Stop();
  const AlertContext context = Context(testing::TestAlertSettings(base_url));
  NameValueList result;
  result.Add("kept");
  EXPECT_THAT(
      [&] { SendSupportAlert(context, "VT EXPRESS", "0042", "KARU", "WEB_UPDATER", "FAILURE", "r", &result); },
      ThrowsMessage<Exception>(HasSubstr("\rThe specific error message is: Synapse TCP/IP Socket error 10061")));
  EXPECT_EQ(result.Lines(), std::vector<std::string>{"kept"});
}

TEST_F(AlertTest, EmptyAppNameLeavesTheFixedTextFirst) {
  server_.SetFault(SupportServerFault::kEmptyBody);
  const AlertContext context = Context();
  // This is a whole-string match: with no app name, the message begins with kFixedText's leading
  // blank.
  EXPECT_THAT([&] { SendSupportAlert(context, "", "0042", "KARU", "WEB_UPDATER", "FAILURE", "r"); },
              ThrowsMessage<Exception>(std::string(kFixedText) + "Acknowledgement (decryption) failure from host."));
}

TEST_F(AlertTest, MissingOrWrongSettingsFailWithACauseAndNoSecret) {
  struct Case {
    std::function<void(DeploymentSettings&)> change;
    std::string cause;
    std::size_t alerts_received;
  };
  // The first four setting problems are caught before sending, and no alert reaches the server. A
  // key or validation value the server does not share is sent and rejected, which is one alert.
  const Case cases[] = {
      {[](DeploymentSettings& s) { s.CryptoPassphrase.clear(); },
       "No alert key: neither CryptoPassphrase nor CryptoKeyHex is set.", 0},
      {[](DeploymentSettings& s) { s.CryptoKeyHex = "00112233445566778899aabbccddeeff0"; },
       "CryptoKeyHex must be 32 hexadecimal digits.", 0},
      {[](DeploymentSettings& s) { s.AlertValidationValue.clear(); },
       "The alert validation value (AlertValidationValue) is not configured.", 0},
      {[](DeploymentSettings& s) { s.AlertAckText.clear(); },
       "The alert acknowledgement text (AlertAckText) is not configured.", 0},
      // A key the server does not share: the server rejects the alert.
      {[](DeploymentSettings& s) { s.CryptoKeyHex = "00112233445566778899aabbccddeeff"; },
       "Acknowledgement (decryption) failure from host.", 1},
      {[](DeploymentSettings& s) { s.AlertValidationValue = "1111111111111111"; },
       "Acknowledgement (decryption) failure from host.", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    // Each case starts from fresh test settings with a single field changed.
    DeploymentSettings settings = testing::TestAlertSettings(server_.BaseUrl());
    c.change(settings);
    // The server keeps its record across cases, so counting before and after isolates this case's
    // alerts.
    const std::size_t before = server_.Alerts().size();
    const AlertContext context = Context(settings);
    // The message must not contain the passphrase, the validation value, the hex key or the hex
    // form of the passphrase's key.
    const std::string secrets[] = {testing::kTestPassphrase, settings.AlertValidationValue, settings.CryptoKeyHex,
                                   testing::KeyHex(CryptoKeyFromPassphrase(testing::kTestPassphrase))};
    std::vector<Matcher<std::string>> without_secrets;
    for (const std::string& secret : secrets) {
      // Empty values are skipped, since every string contains the empty string and the matcher
      // would always fail.
      if (!secret.empty()) without_secrets.push_back(Not(HasSubstr(secret)));
    }
    EXPECT_THAT(
        [&] { SendSupportAlert(context, "VT EXPRESS", "0042", "KARU", "WEB_UPDATER", "FAILURE", "r"); },
        ThrowsMessage<Exception>(AllOf(std::string("VT EXPRESS") + kFixedText + c.cause, AllOfArray(without_secrets))));
    EXPECT_EQ(server_.Alerts().size() - before, c.alerts_received);
  }
}

}  // namespace
}  // namespace qel
