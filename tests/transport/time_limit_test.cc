// The time bounds on the real client. A server that drips its answer, one
// byte after each pause shorter than the wait time-out, would hold a
// request for ever; the deadline and the speed floor end it with the
// time-out error (socket error 10060), and nothing of it is kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/transport/limits_fixture.h"
#include "transport/http_file_downloader.h"
#include "transport/qel_http_send.h"

namespace qel {
namespace {

using net::FaultServer;
using ::testing::ElementsAre;
using testing::kTestDeadlineMs;
using testing::kTestLateness;
using testing::kTestLowSpeedWindowMs;
using ::testing::ThrowsMessage;

constexpr int kDripPauseMs = 200;
// The time-out as the downloader words it.
constexpr char kNoConnection[] =
    "No connection to internet.  A firewall may be preventing connection to the internet from this application.";

platform::TransferLimits Deadline() {
  platform::TransferLimits limits = testing::ByteLimit();
  limits.deadline_ms = kTestDeadlineMs;
  return limits;
}

class TimeLimitTest : public testing::LimitsTest {
 protected:
  // Downloads `name` with `downloader` and expects the time-out error within
  // `bound` (plus the lateness allowed), with no file left.
  void ExpectDownloadTimesOut(TqelHTTPFileDownloader& downloader, const std::string& name,
                              std::chrono::milliseconds bound) {
    const auto took = TimeOf([&] {
      EXPECT_THAT([&] { downloader.DownloadFile(server_.Url("/" + name), Target(name), nullptr); },
                  ThrowsMessage<Exception>(kNoConnection));
    });
    EXPECT_LT(took, bound + kTestLateness);
    EXPECT_FALSE(std::filesystem::exists(Target(name)));
  }
};

TEST_F(TimeLimitTest, DeadlineEndsADrippingReply) {
  server_.SetScript(FaultServer::Drip(kDripPauseMs));
  TqelHttpSend session(test_.platform);
  session.Client().SetLimits(Deadline());
  std::vector<std::string> events;
  session.SetOnSocketError([&](TqelHttpSend&, const std::string& value) { events.push_back(value); });
  NameValueList reply;
  reply.Add("before");
  const auto took = TimeOf([&] {
    EXPECT_THAT([&] { session.PostURL(server_.Url("/scripts/qelisapi.dll/alert"), "a=1", reply); },
                ThrowsMessage<platform::EHttpSocketError>("Synapse TCP/IP Socket error 10060: Connection timed out"));
  });
  EXPECT_LT(took, std::chrono::milliseconds(kTestDeadlineMs) + kTestLateness);
  EXPECT_THAT(events, ElementsAre("10060,Connection timed out"));
  EXPECT_THAT(reply.Lines(), ElementsAre("before"));
}

TEST_F(TimeLimitTest, DeadlineEndsADrippingConfigurationAndLeavesNoFile) {
  server_.SetScript(FaultServer::Drip(kDripPauseMs));
  TqelHTTPFileDownloader downloader(test_.platform);
  downloader.Client().SetLimits(Deadline());
  ExpectDownloadTimesOut(downloader, "Updater.ini", std::chrono::milliseconds(kTestDeadlineMs));
}

TEST_F(TimeLimitTest, SpeedFloorEndsADownloadDrippingBelowIt) {
  // Ten bytes a second, far below the floor; the client keeps its factory's
  // limits, as the listed files do.
  server_.SetScript(FaultServer::Drip(100));
  TqelHTTPFileDownloader downloader(test_.platform);
  ExpectDownloadTimesOut(downloader, "setup.exe", std::chrono::milliseconds(kTestLowSpeedWindowMs));
}

}  // namespace
}  // namespace qel
