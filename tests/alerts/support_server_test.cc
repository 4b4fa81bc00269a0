#include "testing/support_server/support_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <vector>

#include "testing/fakes/fake_clock.h"
#include "tests/alerts/alert_test_settings.h"

namespace qel::testing {
namespace {

TEST(SupportServerTest, RecordsStatusUploadsAndAnswersGotIt) {
  FakeClock clock;
  SupportServer server({CryptoKeyFromPassphrase(kTestPassphrase), kTestValidationValue, kTestAckText}, clock);
  server.Start();
  httplib::Client client("127.0.0.1", server.port());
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
  EXPECT_EQ(uploads[0].fields, fields);
  EXPECT_TRUE(server.Alerts().empty());
}

TEST(SupportServerTest, PortInUseIsReported) {
  FakeClock clock;
  SupportServer first({CryptoKeyFromPassphrase(kTestPassphrase), kTestValidationValue, kTestAckText}, clock);
  SupportServer second({CryptoKeyFromPassphrase(kTestPassphrase), kTestValidationValue, kTestAckText}, clock);
  const int port = first.Start();
  EXPECT_THROW(second.Start(port), std::runtime_error);
}

}  // namespace
}  // namespace qel::testing
