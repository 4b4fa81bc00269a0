// Downloads that continue from the bytes a file already holds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/fakes/fake_platform.h"
#include "transport/http_file_downloader.h"
#include "transport/range_answer.h"

namespace qel {
namespace {

using ::testing::ElementsAre;
using testing::FakeHttpResponse;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;

constexpr std::size_t kSize = 150000;
constexpr const char* kUrl = "http://h/f.exe";
constexpr const char* kFile = "/d/f.part";

std::string Body(char first = 'a') {
  std::string bytes(kSize, '\0');
  for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<char>(first + i % 23);
  return bytes;
}

FakeHttpResponse Partial(std::size_t from, const std::string& content_range) {
  FakeHttpResponse response = FakeHttpResponse::Status(206, "Partial Content", Body().substr(from));
  response.headers = {"Content-Range: " + content_range};
  return response;
}

class ContinuingDownloadTest : public ::testing::Test {
 protected:
  ContinuingDownloadTest() {
    test.files.AddDirectory("/d");
    downloader.SetOnDownloadProgress([this](TqelHTTPFileDownloader&, std::int32_t total, std::int32_t sent) {
      totals.push_back(total);
      sents.push_back(sent);
    });
  }
  // A file holding the first `have` bytes, continued under the validator "e1".
  TDownloadResume Held(std::size_t have) {
    test.files.AddFile(kFile, Body().substr(0, have));
    return TDownloadResume{static_cast<std::int64_t>(have), static_cast<std::int64_t>(kSize), "\"e1\""};
  }
  std::vector<std::string> RequestHeaders(std::size_t i) const { return test.http.requests().at(i).request_headers; }

  testing::FakePlatform test;
  TqelHTTPFileDownloader downloader{test.platform};
  std::vector<std::int32_t> totals;
  std::vector<std::int32_t> sents;
};

TEST_F(ContinuingDownloadTest, AFittingPartialAnswerIsAppendedAndProgressCountsTheWholeFile) {
  TDownloadResume resume = Held(70000);
  test.http.AddResponse(Partial(70000, "bytes 70000-149999/150000"));
  EXPECT_TRUE(downloader.DownloadFileContinuing(kUrl, kFile, resume));
  EXPECT_EQ(test.files.Content(kFile), Body());
  EXPECT_THAT(RequestHeaders(0), ElementsAre("Range: bytes=70000-", "If-Range: \"e1\""));
  EXPECT_EQ(resume.have, 150000);
  ASSERT_FALSE(totals.empty());
  for (std::int32_t total : totals) EXPECT_EQ(total, 150000);
  for (std::int32_t sent : sents) EXPECT_GE(sent, 70000);
}

struct RefusedCase {
  const char* name;
  std::string content_range;
};

class RefusedRangeTest : public ContinuingDownloadTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRangeTest, APartialAnswerThatDoesNotFitIsRefusedAndTheFileFetchedWhole) {
  TDownloadResume resume = Held(70000);
  test.http.AddResponse(Partial(70000, GetParam().content_range));
  FakeHttpResponse whole = FakeHttpResponse::Ok(Body());
  whole.headers = {"ETag: \"e2\""};
  test.http.AddResponse(whole);
  EXPECT_TRUE(downloader.DownloadFileContinuing(kUrl, kFile, resume));
  EXPECT_EQ(test.files.Content(kFile), Body());
  ASSERT_EQ(test.http.requests().size(), 2u);
  EXPECT_THAT(RequestHeaders(1), IsEmpty());
  EXPECT_EQ(resume.validator, "\"e2\"");
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedRangeTest,
                         ::testing::Values(RefusedCase{"OtherStart", "bytes 0-149999/150000"},
                                           RefusedCase{"OtherTotal", "bytes 70000-159999/160000"},
                                           RefusedCase{"UnknownTotal", "bytes 70000-149999/*"},
                                           RefusedCase{"Missing", ""}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ContinuingDownloadTest, AWholeAnswerToARangeRequestStartsTheFileOver) {
  TDownloadResume resume = Held(70000);
  FakeHttpResponse whole = FakeHttpResponse::Ok(Body('k'));
  whole.headers = {"Last-Modified: Tue, 01 Dec 2026 10:00:00 GMT"};
  test.http.AddResponse(whole);
  EXPECT_TRUE(downloader.DownloadFileContinuing(kUrl, kFile, resume));
  EXPECT_EQ(test.files.Content(kFile), Body('k'));
  EXPECT_EQ(resume.validator, "Tue, 01 Dec 2026 10:00:00 GMT");
  for (std::int32_t sent : sents) EXPECT_LE(sent, 150000);
}

TEST_F(ContinuingDownloadTest, ATransferCutShortKeepsItsBytesAndWhatContinuesThem) {
  TDownloadResume resume;
  FakeHttpResponse cut = FakeHttpResponse::Ok(Body());
  cut.headers = {"ETag: \"e1\""};
  cut.failure = testing::FakeSocketFailure{platform::kSocketConnectionReset, "Connection reset by peer", false, 90000};
  test.http.AddResponse(cut);
  EXPECT_THAT([&] { downloader.DownloadFileContinuing(kUrl, kFile, resume); },
              ThrowsMessage<Exception>("Synapse TCP/IP Socket error 10054: Connection reset by peer"));
  EXPECT_EQ(test.files.Content(kFile), Body().substr(0, 90000));
  EXPECT_EQ(resume.have, 90000);
  EXPECT_EQ(resume.total, 150000);
  EXPECT_EQ(resume.validator, "\"e1\"");
  EXPECT_TRUE(resume.CanContinue());
}

TEST_F(ContinuingDownloadTest, AnAnswerOfAnotherStatusIsNotWrittenAndTheBytesHeldStay) {
  TDownloadResume resume = Held(70000);
  test.http.AddResponse(FakeHttpResponse::Status(404, "Not Found", "no such file"));
  EXPECT_THAT([&] { downloader.DownloadFileContinuing(kUrl, kFile, resume); },
              ThrowsMessage<Exception>(HasSubstr("Unable to get file at location: \"http://h/f.exe\"\rHTTP/1.1 404")));
  EXPECT_EQ(test.files.Content(kFile), Body().substr(0, 70000));
}

TEST_F(ContinuingDownloadTest, WithoutAValidatorTheFileIsFetchedWholeWithoutARange) {
  TDownloadResume resume = Held(70000);
  resume.validator.clear();
  test.http.AddResponse(FakeHttpResponse::Ok(Body()));
  EXPECT_TRUE(downloader.DownloadFileContinuing(kUrl, kFile, resume));
  EXPECT_THAT(RequestHeaders(0), IsEmpty());
  EXPECT_EQ(test.files.Content(kFile), Body());
  EXPECT_FALSE(resume.CanContinue()) << "the answer named no validator";
}

TEST(RangeAnswerTest, ValidatorIsTheStrongETagElseLastModified) {
  EXPECT_EQ(AnswerValidator({"HTTP/1.1 200 OK", "etag: \"a1\"", "Last-Modified: x"}), "\"a1\"");
  EXPECT_EQ(AnswerValidator({"HTTP/1.1 200 OK", "ETag: W/\"a1\"", "Last-Modified: x"}), "x");
  EXPECT_EQ(AnswerValidator({"HTTP/1.1 200 OK", "Content-Length: 5"}), "");
}

TEST(RangeAnswerTest, ContentRangeIsReadOnlyWhenWhole) {
  struct Case {
    const char* value;
    std::optional<std::int64_t> first;
    std::int64_t total;
  };
  const Case cases[] = {
      {"bytes 100-199/200", 100, 200},
      {" BYTES 0-0/1 ", 0, 1},
      {"bytes 100-199/*", std::nullopt, 0},
      {"bytes 100-99/200", std::nullopt, 0},
      {"bytes 100-200/200", std::nullopt, 0},
      {"items 1-2/3", std::nullopt, 0},
      {"bytes -5/200", std::nullopt, 0},
      {"bytes 1-2/3x", std::nullopt, 0},
      {"", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const std::optional<ContentRange> range = ParseContentRange(c.value);
    ASSERT_EQ(range.has_value(), c.first.has_value()) << c.value;
    if (range) {
      EXPECT_EQ(range->first, *c.first) << c.value;
      EXPECT_EQ(range->total, c.total) << c.value;
    }
  }
}

}  // namespace
}  // namespace qel
