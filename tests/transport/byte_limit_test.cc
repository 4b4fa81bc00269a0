// The byte limit on the real client: an answer longer than the limit,
// announced or not, is refused and nothing of it is kept; an answer of
// exactly the limit arrives whole; a limit given to some downloads leaves
// the later ones without it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>

#include "tests/transport/limits_fixture.h"
#include "transport/http_file_downloader.h"
#include "transport/qel_http_send.h"
#include "transport/transfer_limits.h"

namespace qel {
namespace {

using net::FaultServer;
using testing::ByteLimit;
using ::testing::ElementsAre;
using testing::kTestByteLimit;
using ::testing::ThrowsMessage;

// The fault server's body pattern, `length` bytes of it.
std::string Body(std::size_t length) {
  std::string body(length, '\0');
  for (std::size_t i = 0; i < length; ++i) body[i] = FaultServer::BodyByte(i);
  return body;
}

std::string TooLargeMessage(const std::string& url) {
  return "The answer from \"" + url + "\" is longer than the allowed 65536 bytes.";
}

struct OversizeCase {
  const char* name;
  FaultServer::Script script;
};

void PrintTo(const OversizeCase& c, std::ostream* out) { *out << c.name; }

using ByteLimitTest = testing::LimitsTest;

class OversizeAnswerTest : public testing::LimitsTest, public ::testing::WithParamInterface<OversizeCase> {};

TEST_P(OversizeAnswerTest, ReplyIsRefusedAndNotKept) {
  server_.SetScript(GetParam().script);
  TqelHttpSend session(test_.platform);
  session.Client().SetLimits(ByteLimit());
  NameValueList reply;
  reply.Add("before");
  const std::string url = server_.Url("/scripts/qelisapi.dll/alert");
  EXPECT_THAT([&] { session.PostURL(url, "a=1", reply); },
              ThrowsMessage<platform::EResponseTooLarge>(TooLargeMessage(url)));
  EXPECT_THAT(reply.Lines(), ElementsAre("before"));
  EXPECT_EQ(session.Client().Document().Size(), 0u);
}

TEST_P(OversizeAnswerTest, DownloadIsRefusedAndLeavesNoFile) {
  server_.SetScript(GetParam().script);
  TqelHTTPFileDownloader downloader(test_.platform);
  downloader.Client().SetLimits(ByteLimit());
  const std::string target = Target("Temp");
  std::ofstream(target) << "an older file";
  const std::string url = server_.Url("/updates/Updater.ini");
  EXPECT_THAT([&] { downloader.DownloadFile(url, target, nullptr); },
              ThrowsMessage<platform::EResponseTooLarge>(TooLargeMessage(url)));
  EXPECT_FALSE(std::filesystem::exists(target));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, OversizeAnswerTest,
    ::testing::Values(OversizeCase{"AnnouncedHuge", FaultServer::Endless(std::uint64_t{10} << 30)},
                      OversizeCase{"AnnouncedOneByteOver", FaultServer::CutBody(kTestByteLimit + 1, kTestByteLimit + 1,
                                                                                FaultServer::Ending::kClose)},
                      OversizeCase{"EndlessUnannounced", FaultServer::Endless(std::nullopt)},
                      OversizeCase{"ChunkedOneByteOver", FaultServer::Chunked(Body(kTestByteLimit + 1), 7000)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ByteLimitTest, AnswerOfExactlyTheLimitArrivesWhole) {
  struct Case {
    const char* name;
    FaultServer::Script script;
  };
  const Case cases[] = {
      {"announced", FaultServer::CutBody(kTestByteLimit, kTestByteLimit, FaultServer::Ending::kClose)},
      {"chunked", FaultServer::Chunked(Body(kTestByteLimit), 7000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.SetScript(c.script);
    TqelHttpSend session(test_.platform);
    session.Client().SetLimits(ByteLimit());
    platform::MemoryStream answer;
    ASSERT_TRUE(session.GetBinary(server_.Url("/exact"), answer));
    EXPECT_EQ(answer.Bytes(), Body(kTestByteLimit));
  }
}

TEST_F(ByteLimitTest, AnnouncedLengthOverTheLimitIsRefusedBeforeAnyOfTheBody) {
  server_.SetScript(FaultServer::Endless(std::uint64_t{10} << 30));
  std::unique_ptr<platform::HttpClient> client = http_.Create();
  // Several stored blocks: had the body been read up to the limit, some of
  // it would have reached the sink.
  platform::TransferLimits limits;
  limits.max_body_bytes = 4 * kTestByteLimit;
  client->SetLimits(limits);
  client->SetRaiseExcept(true);
  std::size_t received = 0;
  client->SetBodySink([&](std::string_view block) { received += block.size(); });
  EXPECT_THROW(client->HTTPMethod("GET", server_.Url("/huge")), platform::EResponseTooLarge);
  EXPECT_EQ(received, 0u);
}

TEST_F(ByteLimitTest, LimitGivenForSomeDownloadsLeavesTheLaterOnesUnbounded) {
  // A listed file many times the configuration's limit.
  constexpr std::size_t kListedFileSize = 1 << 20;
  server_.SetScript(FaultServer::CutBody(kListedFileSize, kListedFileSize, FaultServer::Ending::kClose));
  TqelHTTPFileDownloader downloader(test_.platform);
  {
    const ScopedTransferLimits configuration(downloader.Client(), ByteLimit());
    EXPECT_THROW(downloader.DownloadFile(server_.Url("/Updater.ini"), Target("Temp"), nullptr),
                 platform::EResponseTooLarge);
  }
  ASSERT_TRUE(downloader.DownloadFile(server_.Url("/setup.exe"), Target("setup.exe"), nullptr));
  EXPECT_EQ(std::filesystem::file_size(Target("setup.exe")), kListedFileSize);
}

}  // namespace
}  // namespace qel
