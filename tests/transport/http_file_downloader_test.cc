#include "transport/http_file_downloader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/fakes/fake_files.h"
#include "testing/fakes/fake_http_client.h"
#include "testing/fakes/fake_platform.h"

namespace qel {
namespace {

using testing::FakeFetchResponse;
using testing::FakeHttpResponse;
using ::testing::ElementsAre;
using ::testing::StartsWith;

struct Progress {
  std::int32_t total;
  std::int32_t sent;
  bool operator==(const Progress& other) const { return total == other.total && sent == other.sent; }
};

std::string Pattern(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>('A' + i % 23);
  return bytes;
}

class DownloaderTest : public ::testing::Test {
 protected:
  DownloaderTest() {
    files.AddDirectory("/d");
    downloader.SetOnDownloadProgress([this](TqelHTTPFileDownloader& sender, std::int32_t total, std::int32_t sent) {
      EXPECT_EQ(&sender, &downloader);
      events.push_back({total, sent});
      if (on_progress) on_progress();
    });
  }

  // The message of the exception DownloadFile raises.
  std::string FailureOf(const std::string& url, const std::string& file) {
    try {
      downloader.DownloadFile(url, file, nullptr);
    } catch (const Exception& error) {
      return error.Message();
    }
    ADD_FAILURE() << "no exception";
    return {};
  }

  testing::FakeFiles files;
  testing::FakeHttpClientFactory http;
  testing::FakePlatform test{files, http};
  TqelHTTPFileDownloader downloader{test.platform};
  std::vector<Progress> events;
  std::function<void()> on_progress;
};

TEST_F(DownloaderTest, SavesTheBodyAndClosesTheSocketAfterwards) {
  http.AddResponse(FakeHttpResponse::Ok("payload"));
  int closes = 0;
  downloader.SetOnCloseSocket([&](TqelHttpSend&, const std::string&) { ++closes; });
  EXPECT_TRUE(downloader.DownloadFile("http://h/f.exe", "/d/f.exe", nullptr));
  EXPECT_EQ(files.Content("/d/f.exe"), "payload");
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(http.requests().back().method, "GET");
}

TEST_F(DownloaderTest, AnswerWithout200OkRaisesWithTheHeadersAndDeletesTheFile) {
  http.AddResponse(FakeHttpResponse::Status(404, "Not Found", "no such file"));
  const std::string message = FailureOf("http://h/missing.exe", "/d/missing.exe");
  EXPECT_EQ(message,
            "Unable to get file at location: \"http://h/missing.exe\"\r"
            "HTTP/1.1 404 Not Found\r\nContent-Length: 12\r\n");
  EXPECT_FALSE(files.FileExists("/d/missing.exe"));
}

TEST_F(DownloaderTest, FailureRemovesAFileThatExistedBefore) {
  files.AddFile("/d/old.ini", "old content");
  http.AddResponse(FakeHttpResponse::Failing(platform::kSocketConnectionRefused, "Connection refused"));
  EXPECT_EQ(FailureOf("http://h/old.ini", "/d/old.ini"), "Synapse TCP/IP Socket error 10061: Connection refused");
  EXPECT_FALSE(files.FileExists("/d/old.ini"));
}

TEST_F(DownloaderTest, TimeOutsGetTheFirewallMessage) {
  for (const FakeHttpResponse& response :
       {FakeHttpResponse::TimedOut(), [] {
          FakeHttpResponse stalled = FakeHttpResponse::Ok(Pattern(100000));
          stalled.failure = testing::FakeSocketFailure{platform::kSocketTimedOut, "Connection timed out", false, 40000};
          return stalled;
        }()}) {
    http.AddResponse(response);
    EXPECT_EQ(FailureOf("http://h/f", "/d/f"),
              "No connection to internet.  A firewall may be preventing connection to the internet from this "
              "application.");
    EXPECT_FALSE(files.FileExists("/d/f"));
  }
}

TEST_F(DownloaderTest, ChunkedBodyIsSavedWithoutProgress) {
  FakeHttpResponse chunked = FakeHttpResponse::Ok(Pattern(200000));
  chunked.length = FakeHttpResponse::Length::kChunked;
  http.AddResponse(chunked);
  EXPECT_TRUE(downloader.DownloadFile("http://h/f", "/d/f", nullptr));
  EXPECT_EQ(files.Content("/d/f"), Pattern(200000));
  EXPECT_TRUE(events.empty());
}

TEST_F(DownloaderTest, ProgressGrowsInWholeBlocksOfTheDeclaredLength) {
  const std::int32_t length = 150000;
  http.AddResponse(FakeHttpResponse::Ok(Pattern(length)));
  EXPECT_TRUE(downloader.DownloadFile("http://h/f", "/d/f", nullptr));
  EXPECT_EQ(files.Content("/d/f"), Pattern(length));
  ASSERT_FALSE(events.empty());
  std::int32_t previous = 0;
  for (const Progress& event : events) {
    EXPECT_EQ(event.total, length);
    EXPECT_GE(event.sent, previous);
    EXPECT_TRUE(event.sent == 0 || event.sent == 65536 || event.sent == 131072) << event.sent;
    previous = event.sent;
  }
  EXPECT_EQ(events.back().sent, 131072);
}

TEST_F(DownloaderTest, ClosingTheSocketFromAProgressEventStopsTheDownload) {
  http.AddResponse(FakeHttpResponse::Ok(Pattern(1000000)));
  on_progress = [this] {
    downloader.CancelDownload = true;
    downloader.CloseSocket();
  };
  EXPECT_EQ(FailureOf("http://h/big", "/d/big"), "Synapse TCP/IP Socket error 10053: Software caused connection abort");
  EXPECT_EQ(events.size(), 1u);
  EXPECT_FALSE(files.FileExists("/d/big"));
}

TEST_F(DownloaderTest, ClosingAfterTheLastBlockStillCompletes) {
  FakeHttpResponse one_read = FakeHttpResponse::Ok(Pattern(1000));
  http.AddResponse(one_read);
  on_progress = [this] { downloader.CloseSocket(); };
  EXPECT_TRUE(downloader.DownloadFile("http://h/small", "/d/small", nullptr));
  EXPECT_EQ(files.Content("/d/small"), Pattern(1000));
}

TEST_F(DownloaderTest, TwoDownloadsInTurnShareNothing) {
  http.AddResponse(FakeHttpResponse::Ok("first body"));
  FakeHttpResponse second = FakeHttpResponse::Ok("second");
  second.headers = {"X-Second: yes"};
  http.AddResponse(second);
  ASSERT_TRUE(downloader.DownloadFile("http://h/1", "/d/1", nullptr));
  ASSERT_TRUE(downloader.DownloadFile("http://h/2", "/d/2", nullptr));
  EXPECT_EQ(http.requests().back().body, "");
  EXPECT_TRUE(http.requests().back().request_headers.empty());
  EXPECT_THAT(downloader.Client().Headers(), ElementsAre("HTTP/1.1 200 OK", "X-Second: yes", "Content-Length: 6"));
  EXPECT_EQ(files.Content("/d/2"), "second");
}

TEST_F(DownloaderTest, ClientFalseWithoutRaisingKeepsThePartialFile) {
  downloader.Client().SetRaiseExcept(false);
  FakeHttpResponse broken = FakeHttpResponse::Ok(Pattern(100000));
  broken.failure =
      testing::FakeSocketFailure{platform::kSocketConnectionReset, "Connection reset by peer", false, 70000};
  http.AddResponse(broken);
  EXPECT_FALSE(downloader.DownloadFile("http://h/f", "/d/f", nullptr));
  EXPECT_EQ(files.Content("/d/f"), Pattern(70000));
}

TEST_F(DownloaderTest, UncreatableFileRaisesBeforeAnyRequest) {
  EXPECT_THROW(downloader.DownloadFile("http://h/f", "/no/such/folder/f", nullptr), Exception);
  EXPECT_TRUE(http.requests().empty());
}

TEST_F(DownloaderTest, PlainFetchWithoutALengthWritesNothing) {
  http.SetFetch("http://h/f", FakeFetchResponse{0, "body without length", {}});
  EXPECT_FALSE(downloader.DownloadFileWithIE("http://h/f", "/d/f"));
  EXPECT_FALSE(files.FileExists("/d/f"));
  EXPECT_EQ(http.open_fetches(), 0);
}

TEST_F(DownloaderTest, PlainFetchReadsSmallBlocksAndReportsTheEndTwice) {
  test.proxy.Set("http=p1:81", "localhost intranet");
  http.SetFetch("http://h/f", FakeFetchResponse{5000, Pattern(5000), {}});
  downloader.CancelDownload = true;  // reset by the call
  EXPECT_TRUE(downloader.DownloadFileWithIE("http://h/f", "/d/f"));
  EXPECT_EQ(files.Content("/d/f"), Pattern(5000));
  EXPECT_EQ(events, (std::vector<Progress>{{5000, 2048}, {5000, 4096}, {5000, 5000}, {5000, 5000}}));
  const platform::UrlFetchRequest& request = http.fetches().back();
  EXPECT_EQ(request.user_agent, "Microsoft Internet Explorer");
  EXPECT_EQ(request.proxy_host, "p1");
  EXPECT_EQ(request.proxy_port, "81");
  EXPECT_EQ(request.proxy_bypass, "localhost,intranet");
  EXPECT_EQ(http.open_fetches(), 0);
  EXPECT_TRUE(http.requests().empty());
}

TEST_F(DownloaderTest, PlainFetchCancelKeepsThePartialFile) {
  http.SetFetch("http://h/f", FakeFetchResponse{5000, Pattern(5000), {}});
  on_progress = [this] { downloader.CancelDownload = true; };
  EXPECT_FALSE(downloader.DownloadFileWithIE("http://h/f", "/d/f"));
  EXPECT_EQ(files.Content("/d/f"), Pattern(2048));
}

TEST_F(DownloaderTest, PlainFetchCutShortIsFalseWithTheBytesSoFar) {
  http.SetFetch("http://h/f", FakeFetchResponse{5000, Pattern(5000), 3000});
  EXPECT_FALSE(downloader.DownloadFileWithIE("http://h/f", "/d/f"));
  EXPECT_EQ(files.Content("/d/f"), Pattern(3000));
}

struct CurrentCase {
  const char* name;
  const char* downloaded;
  const char* status;  // nullptr: no status file
  bool expected;
};

class IsFileCurrentTest : public DownloaderTest, public ::testing::WithParamInterface<CurrentCase> {};

TEST_P(IsFileCurrentTest, ComparesTheLocalNumberWithTheServers) {
  const CurrentCase& c = GetParam();
  http.SetFetch("http://h/v.ini", FakeFetchResponse{static_cast<std::uint32_t>(std::string(c.downloaded).size()),
                                                    c.downloaded, {}});
  if (c.status) files.AddFile("/d/status.ini", c.status);
  EXPECT_EQ(downloader.IsFileCurrent("http://h/v.ini", "/d/v.ini", "/d/status.ini", "C:\\tools\\app.exe"),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IsFileCurrentTest,
                         ::testing::Values(CurrentCase{"Equal", "x=1\r\napp.exe=7\r\n", "APP.EXE=7\r\n", true},
                                           CurrentCase{"LocalNewer", "app.exe=7", "APP.EXE=12", true},
                                           CurrentCase{"LocalOlder", "app.exe=7", "APP.EXE=6", false},
                                           CurrentCase{"NoStatusFile", "app.exe=7", nullptr, false},
                                           CurrentCase{"NotOnServer", "other.exe=7", "APP.EXE=abc", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloaderTest, IsFileCurrentRaisesForAValueThatIsNoNumber) {
  http.SetFetch("http://h/v.ini", FakeFetchResponse{9, "app.exe=7", {}});
  files.AddFile("/d/status.ini", "APP.EXE=abc");
  try {
    downloader.IsFileCurrent("http://h/v.ini", "/d/v.ini", "/d/status.ini", "app.exe");
    FAIL() << "no exception";
  } catch (const Exception& error) {
    EXPECT_STREQ(error.what(), "'abc' is not a valid integer value");
  }
}

TEST_F(DownloaderTest, IsFileCurrentFallsBackOnTheSessionThenGivesUp) {
  http.SetResponse("http://h/v.ini", FakeHttpResponse::Ok("app.exe=3"));
  files.AddFile("/d/status.ini", "app.exe=3");
  files.AddFile("/d/v.ini", "stale");
  EXPECT_TRUE(downloader.IsFileCurrent("http://h/v.ini", "/d/v.ini", "/d/status.ini", "app.exe"));
  EXPECT_EQ(http.requests().size(), 1u);

  downloader.Client().SetRaiseExcept(false);
  http.SetResponse("http://h/v.ini", FakeHttpResponse::TimedOut());
  try {
    downloader.IsFileCurrent("http://h/v.ini", "/d/v.ini", "/d/status.ini", "app.exe");
    FAIL() << "no exception";
  } catch (const Exception& error) {
    EXPECT_THAT(error.what(), StartsWith("No available connection to the internet.  Please verify"));
  }
}

}  // namespace
}  // namespace qel
