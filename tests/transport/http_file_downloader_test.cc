/*
 * Tests for TqelHTTPFileDownloader run against a fake platform whose HTTP, fetch, file and proxy
 * parts are scripted per test. The fixture records each progress event as a (total, sent) pair and
 * can run a per-test hook inside the event, so a test can cancel or close the socket mid-download.
 * DownloadFile runs over a session and deletes the target when it raises a failure.
 * DownloadFileWithIE runs over the plain fetch and keeps the bytes it already wrote. IsFileCurrent
 * is checked by a parameterized suite plus its error and fallback paths.
 */
#include "transport/http_file_downloader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/fakes/fake_platform.h"

namespace qel {
namespace {

using ::testing::ElementsAre;
using testing::FakeFetchResponse;
using testing::FakeHttpResponse;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

// One progress event. The equality operator lets whole event lists be compared with EXPECT_EQ, as
// the plain-fetch test does.
struct Progress {
  std::int32_t total;
  std::int32_t sent;
  bool operator==(const Progress& other) const { return total == other.total && sent == other.sent; }
};

// The bytes cycle through 23 letters, and 23 divides neither 2048 nor 65536. A shifted, dropped or
// repeated block therefore changes the content at most positions, and the comparisons catch it.
std::string Pattern(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>('A' + i % 23);
  return bytes;
}

class DownloaderTest : public ::testing::Test {
 protected:
  // The target folder /d must exist before any download into it. Paths outside it stay
  // uncreatable, which UncreatableFileRaisesBeforeAnyRequest relies on.
  DownloaderTest() {
    test.files.AddDirectory("/d");
    // The handler checks that the sender is this downloader, records the event, then runs the
    // per-test hook. The hook therefore acts while the download is still inside its read loop.
    downloader.SetOnDownloadProgress([this](TqelHTTPFileDownloader& sender, std::int32_t total, std::int32_t sent) {
      EXPECT_EQ(&sender, &downloader);
      events.push_back({total, sent});
      if (on_progress) on_progress();
    });
  }

  // A download of `url` into `file`, for a matcher of what it raises.
  auto Downloading(const std::string& url, const std::string& file) {
    // Captures url and file by value, so the callable stays valid however long the matcher keeps
    // it.
    return [this, url, file] { downloader.DownloadFile(url, file, nullptr); };
  }

  // Declared before downloader because members are built in declaration order, and the downloader
  // is built from test.platform.
  testing::FakePlatform test;
  TqelHTTPFileDownloader downloader{test.platform};
  std::vector<Progress> events;
  // Empty by default. Tests set it to cancel or close the socket from inside an event.
  std::function<void()> on_progress;
};

// Exactly one close event fires per download, after the body is saved.
TEST_F(DownloaderTest, SavesTheBodyAndClosesTheSocketAfterwards) {
  test.http.AddResponse(FakeHttpResponse::Ok("payload"));
  int closes = 0;
  downloader.SetOnCloseSocket([&](TqelHttpSend&, const std::string&) { ++closes; });
  EXPECT_TRUE(downloader.DownloadFile("http://h/f.exe", "/d/f.exe", nullptr));
  EXPECT_EQ(test.files.Content("/d/f.exe"), "payload");
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(test.http.requests().back().method, "GET");
}

// A status other than 200 raises with the URL, a carriage return and the raw response headers, and
// the created file is deleted.
TEST_F(DownloaderTest, AnswerWithout200OkRaisesWithTheHeadersAndDeletesTheFile) {
  test.http.AddResponse(FakeHttpResponse::Status(404, "Not Found", "no such file"));
  EXPECT_THAT(Downloading("http://h/missing.exe", "/d/missing.exe"),
              ThrowsMessage<Exception>("Unable to get file at location: \"http://h/missing.exe\"\r"
                                       "HTTP/1.1 404 Not Found\r\nContent-Length: 12\r\n"));
  EXPECT_FALSE(test.files.FileExists("/d/missing.exe"));
}

// Even a file that existed before the call is gone after a failed download, because the target is
// opened for writing before the request.
TEST_F(DownloaderTest, FailureRemovesAFileThatExistedBefore) {
  test.files.AddFile("/d/old.ini", "old content");
  test.http.AddResponse(FakeHttpResponse::Failing(platform::kSocketConnectionRefused, "Connection refused"));
  EXPECT_THAT(Downloading("http://h/old.ini", "/d/old.ini"),
              ThrowsMessage<Exception>("Synapse TCP/IP Socket error 10061: Connection refused"));
  EXPECT_FALSE(test.files.FileExists("/d/old.ini"));
}

// Two cases get the same message: a timeout before any byte, and a stall after 40000 of 100000
// bytes. Both delete the file.
TEST_F(DownloaderTest, TimeOutsGetTheFirewallMessage) {
  for (const FakeHttpResponse& response :
       {FakeHttpResponse::TimedOut(), [] {
          FakeHttpResponse stalled = FakeHttpResponse::Ok(Pattern(100000));
          stalled.failure = testing::FakeSocketFailure{platform::kSocketTimedOut, "Connection timed out", false, 40000};
          return stalled;
        }()}) {
    test.http.AddResponse(response);
    EXPECT_THAT(Downloading("http://h/f", "/d/f"),
                ThrowsMessage<Exception>(
                    "No connection to internet.  A firewall may be preventing connection to the internet from this "
                    "application."));
    EXPECT_FALSE(test.files.FileExists("/d/f"));
  }
}

// A chunked body declares no length, so no progress event fires at all, though 200000 bytes
// arrive.
TEST_F(DownloaderTest, ChunkedBodyIsSavedWithoutProgress) {
  FakeHttpResponse chunked = FakeHttpResponse::Ok(Pattern(200000));
  chunked.length = FakeHttpResponse::Length::kChunked;
  test.http.AddResponse(chunked);
  EXPECT_TRUE(downloader.DownloadFile("http://h/f", "/d/f", nullptr));
  EXPECT_EQ(test.files.Content("/d/f"), Pattern(200000));
  EXPECT_TRUE(events.empty());
}

// Progress counts only whole 64 KiB blocks. 150000 bytes are 2 × 65536 + 18928, so the last event
// reports 131072. The trailing 18928 bytes are never reported, though all 150000 are saved.
TEST_F(DownloaderTest, ProgressGrowsInWholeBlocksOfTheDeclaredLength) {
  const std::int32_t length = 150000;
  test.http.AddResponse(FakeHttpResponse::Ok(Pattern(length)));
  EXPECT_TRUE(downloader.DownloadFile("http://h/f", "/d/f", nullptr));
  EXPECT_EQ(test.files.Content("/d/f"), Pattern(length));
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

// Setting CancelDownload and closing the socket in the first event ends the read with an abort
// error. Only that one event is seen, and the partial file is deleted.
TEST_F(DownloaderTest, ClosingTheSocketFromAProgressEventStopsTheDownload) {
  test.http.AddResponse(FakeHttpResponse::Ok(Pattern(1000000)));
  on_progress = [this] {
    downloader.CancelDownload = true;
    downloader.CloseSocket();
  };
  EXPECT_THAT(Downloading("http://h/big", "/d/big"),
              ThrowsMessage<Exception>("Synapse TCP/IP Socket error 10053: Software caused connection abort"));
  EXPECT_EQ(events.size(), 1u);
  EXPECT_FALSE(test.files.FileExists("/d/big"));
}

// A 1000-byte body arrives in one read. Closing the socket from the event therefore comes after
// all bytes are in, and the download still succeeds.
TEST_F(DownloaderTest, ClosingAfterTheLastBlockStillCompletes) {
  FakeHttpResponse one_read = FakeHttpResponse::Ok(Pattern(1000));
  test.http.AddResponse(one_read);
  on_progress = [this] { downloader.CloseSocket(); };
  EXPECT_TRUE(downloader.DownloadFile("http://h/small", "/d/small", nullptr));
  EXPECT_EQ(test.files.Content("/d/small"), Pattern(1000));
}

// The second request carries no body and no headers from the first, and the client's headers hold
// only the second response's lines.
TEST_F(DownloaderTest, TwoDownloadsInTurnShareNothing) {
  test.http.AddResponse(FakeHttpResponse::Ok("first body"));
  FakeHttpResponse second = FakeHttpResponse::Ok("second");
  second.headers = {"X-Second: yes"};
  test.http.AddResponse(second);
  ASSERT_TRUE(downloader.DownloadFile("http://h/1", "/d/1", nullptr));
  ASSERT_TRUE(downloader.DownloadFile("http://h/2", "/d/2", nullptr));
  EXPECT_EQ(test.http.requests().back().body, "");
  EXPECT_TRUE(test.http.requests().back().request_headers.empty());
  EXPECT_THAT(downloader.Client().Headers(), ElementsAre("HTTP/1.1 200 OK", "X-Second: yes", "Content-Length: 6"));
  EXPECT_EQ(test.files.Content("/d/2"), "second");
}

// With raising turned off, a reset after 70000 bytes gives false instead of an exception, and the
// 70000 bytes already written stay on disk.
TEST_F(DownloaderTest, ClientFalseWithoutRaisingKeepsThePartialFile) {
  downloader.Client().SetRaiseExcept(false);
  FakeHttpResponse broken = FakeHttpResponse::Ok(Pattern(100000));
  broken.failure =
      testing::FakeSocketFailure{platform::kSocketConnectionReset, "Connection reset by peer", false, 70000};
  test.http.AddResponse(broken);
  EXPECT_FALSE(downloader.DownloadFile("http://h/f", "/d/f", nullptr));
  EXPECT_EQ(test.files.Content("/d/f"), Pattern(70000));
}

// The target is created first, so a missing folder raises before any request is made.
TEST_F(DownloaderTest, UncreatableFileRaisesBeforeAnyRequest) {
  EXPECT_THROW(downloader.DownloadFile("http://h/f", "/no/such/folder/f", nullptr), Exception);
  EXPECT_TRUE(test.http.requests().empty());
}

// A fetch that reports a length of 0 writes nothing, creates no file and leaves no fetch handle
// open.
TEST_F(DownloaderTest, PlainFetchWithoutALengthWritesNothing) {
  test.http.SetFetch("http://h/f", FakeFetchResponse{0, "body without length", {}});
  EXPECT_FALSE(downloader.DownloadFileWithIE("http://h/f", "/d/f"));
  EXPECT_FALSE(test.files.FileExists("/d/f"));
  EXPECT_EQ(test.http.open_fetches(), 0);
}

// The plain fetch reads 2048-byte blocks: 5000 bytes go 2048, 4096, then 5000, and the end is
// reported once more after the loop. It uses its own user agent and the proxy settings, with
// bypass entries turned from spaces into commas, and it never touches the session client.
TEST_F(DownloaderTest, PlainFetchReadsSmallBlocksAndReportsTheEndTwice) {
  test.proxy.Set("http=p1:81", "localhost intranet");
  test.http.SetFetch("http://h/f", FakeFetchResponse{5000, Pattern(5000), {}});
  downloader.CancelDownload = true;  // reset by the call
  EXPECT_TRUE(downloader.DownloadFileWithIE("http://h/f", "/d/f"));
  EXPECT_EQ(test.files.Content("/d/f"), Pattern(5000));
  EXPECT_EQ(events, (std::vector<Progress>{{5000, 2048}, {5000, 4096}, {5000, 5000}, {5000, 5000}}));
  const platform::UrlFetchRequest& request = test.http.fetches().back();
  EXPECT_EQ(request.user_agent, "Microsoft Internet Explorer");
  EXPECT_EQ(request.proxy_host, "p1");
  EXPECT_EQ(request.proxy_port, "81");
  EXPECT_EQ(request.proxy_bypass, "localhost,intranet");
  EXPECT_EQ(test.http.open_fetches(), 0);
  EXPECT_TRUE(test.http.requests().empty());
}

// Setting CancelDownload in the first event stops the loop after one 2048-byte block. The call
// returns false and keeps those bytes.
TEST_F(DownloaderTest, PlainFetchCancelKeepsThePartialFile) {
  test.http.SetFetch("http://h/f", FakeFetchResponse{5000, Pattern(5000), {}});
  on_progress = [this] { downloader.CancelDownload = true; };
  EXPECT_FALSE(downloader.DownloadFileWithIE("http://h/f", "/d/f"));
  EXPECT_EQ(test.files.Content("/d/f"), Pattern(2048));
}

// The fetch ends after 3000 of the 5000 declared bytes. The call gives false and keeps the 3000
// bytes.
TEST_F(DownloaderTest, PlainFetchCutShortIsFalseWithTheBytesSoFar) {
  test.http.SetFetch("http://h/f", FakeFetchResponse{5000, Pattern(5000), 3000});
  EXPECT_FALSE(downloader.DownloadFileWithIE("http://h/f", "/d/f"));
  EXPECT_EQ(test.files.Content("/d/f"), Pattern(3000));
}

// One IsFileCurrent case: downloaded is the server's list and status is the local list.
struct CurrentCase {
  const char* name;
  const char* downloaded;
  const char* status;  // nullptr: no status file
  bool expected;
};

class IsFileCurrentTest : public DownloaderTest, public ::testing::WithParamInterface<CurrentCase> {};

// The server list is served through the plain fetch with its exact length. The status file is
// added only when the case has one.
TEST_P(IsFileCurrentTest, ComparesTheLocalNumberWithTheServers) {
  const CurrentCase& c = GetParam();
  test.http.SetFetch("http://h/v.ini",
                     FakeFetchResponse{static_cast<std::uint32_t>(std::string(c.downloaded).size()), c.downloaded, {}});
  if (c.status) test.files.AddFile("/d/status.ini", c.status);
  EXPECT_EQ(downloader.IsFileCurrent("http://h/v.ini", "/d/v.ini", "/d/status.ini", "C:\\tools\\app.exe"), c.expected);
}

// Keys match without regard to case, and only the file name of the program path counts, so
// app.exe=7 against APP.EXE=7 is current. A local number at or above the server's is current (12
// against 7), and a lower one (6) is not. A missing status file is not current. When the server
// list lacks the key, the answer is false before the local value is read, so "abc" raises nothing
// there.
INSTANTIATE_TEST_SUITE_P(Cases, IsFileCurrentTest,
                         ::testing::Values(CurrentCase{"Equal", "x=1\r\napp.exe=7\r\n", "APP.EXE=7\r\n", true},
                                           CurrentCase{"LocalNewer", "app.exe=7", "APP.EXE=12", true},
                                           CurrentCase{"LocalOlder", "app.exe=7", "APP.EXE=6", false},
                                           CurrentCase{"NoStatusFile", "app.exe=7", nullptr, false},
                                           CurrentCase{"NotOnServer", "other.exe=7", "APP.EXE=abc", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// When the server does list the key, a local value that is not an integer raises the conversion
// error.
TEST_F(DownloaderTest, IsFileCurrentRaisesForAValueThatIsNoNumber) {
  test.http.SetFetch("http://h/v.ini", FakeFetchResponse{9, "app.exe=7", {}});
  test.files.AddFile("/d/status.ini", "APP.EXE=abc");
  EXPECT_THAT([&] { downloader.IsFileCurrent("http://h/v.ini", "/d/v.ini", "/d/status.ini", "app.exe"); },
              ThrowsMessage<Exception>("'abc' is not a valid integer value"));
}

// With no fetch scripted for the URL, the check falls back on a single session GET. The stale
// local v.ini has no app.exe key, so the true result shows the fresh body was used.
TEST_F(DownloaderTest, IsFileCurrentFallsBackOnTheSessionThenGivesUp) {
  test.http.SetResponse("http://h/v.ini", FakeHttpResponse::Ok("app.exe=3"));
  test.files.AddFile("/d/status.ini", "app.exe=3");
  test.files.AddFile("/d/v.ini", "stale");
  EXPECT_TRUE(downloader.IsFileCurrent("http://h/v.ini", "/d/v.ini", "/d/status.ini", "app.exe"));
  EXPECT_EQ(test.http.requests().size(), 1u);

  // With raising off and a timed-out response, the fallback still ends in an exception about no
  // available connection.
  downloader.Client().SetRaiseExcept(false);
  test.http.SetResponse("http://h/v.ini", FakeHttpResponse::TimedOut());
  EXPECT_THAT([&] { downloader.IsFileCurrent("http://h/v.ini", "/d/v.ini", "/d/status.ini", "app.exe"); },
              ThrowsMessage<Exception>(StartsWith("No available connection to the internet.  Please verify")));
}

}  // namespace
}  // namespace qel
