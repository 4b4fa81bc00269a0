// Listed files whose transfer ends early: further tries within the run, and
// the bytes kept for the next run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/error.h"
#include "signing/base64.h"
#include "signing/sha256.h"
#include "tests/engine/engine_fixture.h"

namespace qel::engine_test {
namespace {

using ::testing::ElementsAre;
using testing::FakeHttpResponse;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;

// At this size the log reports 98 KBytes, and 30000 and 70000 bytes report as 29 and 68. That fits
// division by 1024 rounded to the nearest whole number.
constexpr std::size_t kSize = 100000;
constexpr const char* kFileUrl = "http://server/setup.exe";
constexpr const char* kPlaced = "/program/setup.exe";
// The kept bytes of a failed transfer go here, and the file beside it records what is needed to
// continue the transfer.
constexpr const char* kKept = "/program/Temp0.partial";
constexpr const char* kKeptInfo = "/program/Temp0.partial.ini";
constexpr const char* kServerIni =
    "FILECOUNT=1\r\nFILE0NAME=setup.exe\r\nFILE0VERSION=2.0.0.0\r\nFILE0EXECUTE=NEVER\r\n";

std::string Body() {
  std::string bytes(kSize, '\0');
  // The letters a to z repeat, so the bytes at any offset are known and substr gives the matching
  // piece of any range.
  for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

testing::FakeSocketFailure Reset(std::size_t after) {
  return {platform::kSocketConnectionReset, "Connection reset by peer", false, after};
}

// The whole file, cut after `after` bytes when given.
FakeHttpResponse Whole(std::optional<testing::FakeSocketFailure> failure = std::nullopt,
                       const std::string& etag = "\"v1\"") {
  // Whole carries ETag "v1" by default. A resumed request sends this value back in If-Range.
  FakeHttpResponse response = FakeHttpResponse::Ok(Body());
  response.headers = {"ETag: " + etag};
  response.failure = failure;
  return response;
}

// The rest of the file from `from`, cut after `after` of its bytes when given.
FakeHttpResponse Rest(std::size_t from, std::optional<testing::FakeSocketFailure> failure = std::nullopt) {
  // For example, Rest(30000) answers 206 with the 70000 bytes after offset 30000 and the header
  // "Content-Range: bytes 30000-99999/100000".
  FakeHttpResponse response = FakeHttpResponse::Status(206, "Partial Content", Body().substr(from));
  response.headers = {"ETag: \"v1\"", "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(kSize - 1) +
                                          "/" + std::to_string(kSize)};
  response.failure = failure;
  return response;
}

class ResumedDownloadTest : public EngineTest {
 protected:
  std::unique_ptr<TestDialog> LoopDialog(const std::string& server_ini = kServerIni) {
    // An existing local ini is left alone, so a visual ini set by a test, or one written by an
    // earlier run, carries over to this run.
    if (!fakes.files.FileExists(kLocalIni)) UseConsoleLocalIni();
    auto dialog = MakeDialog();
    dialog->InitializeIt();
    dialog->ServerIniList().SetText(server_ini);
    return dialog;
  }
  // The request headers of the file's requests, in order.
  std::vector<std::vector<std::string>> FileRequestHeaders() const {
    std::vector<std::vector<std::string>> headers;
    for (const testing::FakeHttpRequest& r : fakes.http.requests()) {
      // Only the file's own requests are collected, so the server ini request does not shift the
      // order.
      if (r.url == kFileUrl) headers.push_back(r.request_headers);
    }
    return headers;
  }
  // A run whose every try is cut after `after` bytes: the bytes are kept.
  void FailedRun(std::size_t after) {
    // A single try means the first cut ends the run with a socket error, leaving the bytes
    // received so far on disk for the next run.
    settings.DownloadAttempts = 1;
    fakes.http.AddResponse(Whole(Reset(after)));
    auto dialog = LoopDialog();
    EXPECT_THROW(dialog->DownloadAndRunFiles(), platform::EHttpSocketError);
  }
};

TEST_F(ResumedDownloadTest, ACutTransferContinuesFromTheBytesHeldAfterASecond) {
  fakes.http.AddResponse(Whole(Reset(30000)));
  fakes.http.AddResponse(Rest(30000));
  auto dialog = LoopDialog();
  dialog->DownloadAndRunFiles();
  EXPECT_EQ(fakes.files.Content(kPlaced), Body());
  // The first request sends no range. The retry asks for bytes from 30000 on, but only if the ETag
  // is still "v1".
  EXPECT_THAT(FileRequestHeaders(), ElementsAre(IsEmpty(), ElementsAre("Range: bytes=30000-", "If-Range: \"v1\"")));
  // The retry waited one second, matching the 1000 expected here.
  EXPECT_THAT(fakes.processes.record().sleeps, ElementsAre(1000));
  EXPECT_THAT(Log(*dialog), ::testing::Contains(HasSubstr("Resuming setup.exe at 29 KBytes of 98 KBytes.")));
  EXPECT_FALSE(fakes.files.FileExists(kKept));
  EXPECT_FALSE(fakes.files.FileExists("/program/Temp"));
}

TEST_F(ResumedDownloadTest, TheResumingLineIsShownAndProgressCountsTheWholeFile) {
  UseVisualLocalIni();
  fakes.http.AddResponse(Whole(Reset(70000)));
  fakes.http.AddResponse(Rest(70000));
  auto dialog = LoopDialog();
  dialog->DownloadAndRunFiles();
  EXPECT_THAT(Shown(*dialog), ::testing::Contains("Resuming setup.exe at 68 KBytes of 98 KBytes."));
  // The whole 98 KBytes are announced only once, so the resumed part does not start a new count.
  EXPECT_EQ(CountOf(Shown(*dialog), "Downloading 98 KBytes."), 1);
  EXPECT_EQ(fakes.files.Content(kPlaced), Body());
}

struct AttemptsCase {
  int attempts;
  std::vector<int> sleeps;
};

class DownloadAttemptsTest : public ResumedDownloadTest, public ::testing::WithParamInterface<AttemptsCase> {};

TEST_P(DownloadAttemptsTest, TriesEndAtDownloadAttemptsWaitingOneThenTwoSeconds) {
  const AttemptsCase& c = GetParam();
  settings.DownloadAttempts = c.attempts;
  fakes.http.AddResponse(Whole(Reset(10000)));
  // Each try is cut 10000 bytes after its start, so try i resumes at 10000*i. The final full Rest
  // is queued but never requested, because the attempts run out first.
  for (int i = 1; i < c.attempts; ++i) fakes.http.AddResponse(Rest(10000 * static_cast<std::size_t>(i), Reset(10000)));
  fakes.http.AddResponse(Rest(10000 * static_cast<std::size_t>(c.attempts)));
  auto dialog = LoopDialog();
  EXPECT_THAT([&] { dialog->DownloadAndRunFiles(); },
              ThrowsMessage<Exception>(HasSubstr("Synapse TCP/IP Socket error 10054")));
  EXPECT_EQ(fakes.http.requests().size(), static_cast<std::size_t>(c.attempts));
  // The wait before the second try is 1000 ms, and every later wait is 2000 ms. For example, four
  // attempts give 1000, 2000, 2000.
  EXPECT_EQ(fakes.processes.record().sleeps, c.sleeps);
  EXPECT_FALSE(fakes.files.FileExists(kPlaced));
}

INSTANTIATE_TEST_SUITE_P(Attempts, DownloadAttemptsTest,
                         ::testing::Values(AttemptsCase{1, {}}, AttemptsCase{2, {1000}}, AttemptsCase{3, {1000, 2000}},
                                           AttemptsCase{4, {1000, 2000, 2000}}));

struct EndingCase {
  const char* name;
  FakeHttpResponse first;
  std::size_t requests;
};

// The case name is printed in test output instead of the bytes of the structure.
void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

class TransferEndingTest : public ResumedDownloadTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(TransferEndingTest, OnlyATransferThatEndedEarlyIsTriedAgain) {
  fakes.http.AddResponse(GetParam().first);
  // A second full response is always queued. The request count shows whether the first outcome led
  // to another try: 2 for a cut body and 1 for a refusal or a 404.
  fakes.http.AddResponse(Whole());
  auto dialog = LoopDialog();
  // Any exception is swallowed because only the number of requests matters here.
  try {
    dialog->DownloadAndRunFiles();
  } catch (const Exception&) {
  }
  EXPECT_EQ(fakes.http.requests().size(), GetParam().requests);
}

FakeHttpResponse Stalled() {
  FakeHttpResponse stalled = Whole();
  // The transfer times out after 40000 bytes of the body have arrived.
  stalled.failure = testing::FakeSocketFailure{platform::kSocketTimedOut, "Connection timed out", false, 40000};
  return stalled;
}

INSTANTIATE_TEST_SUITE_P(
    Endings, TransferEndingTest,
    ::testing::Values(
        EndingCase{"StallUnderTheSpeedFloor", Stalled(), 2}, EndingCase{"ResetMidBody", Whole(Reset(5)), 2},
        EndingCase{"Refused", FakeHttpResponse::Failing(platform::kSocketConnectionRefused, "Connection refused"), 1},
        EndingCase{"NotFound", FakeHttpResponse::Status(404, "Not Found", "gone"), 1}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

TEST_F(ResumedDownloadTest, TheConfigurationFileIsNotTriedAgain) {
  UseConsoleLocalIni();
  // The server ini is cut after 100 bytes. It is requested once, and nothing sleeps before the
  // error.
  FakeHttpResponse cut = FakeHttpResponse::Ok("FOUNDIT\r\nFILECOUNT=0\r\n" + std::string(5000, ';'));
  cut.failure = Reset(100);
  fakes.http.SetResponse(kServerIniUrl, cut);
  auto dialog = MakeDialog();
  dialog->InitializeIt();
  EXPECT_THROW(dialog->DownloadAndLoadServerIni(), Exception);
  EXPECT_EQ(CountOf(Requested(), kServerIniUrl), 1);
  EXPECT_THAT(fakes.processes.record().sleeps, IsEmpty());
}

TEST_F(ResumedDownloadTest, AStopDuringTheTransferIsNotTriedAgainNorKept) {
  UseVisualLocalIni();
  fakes.http.AddResponse(Whole());
  fakes.http.AddResponse(Rest(0));
  // The queued click on the stop button ends the transfer. The resulting error is reported as
  // 10053, and the queued Rest(0) is never requested.
  view.QueueClick("StopBitBtn");
  auto dialog = LoopDialog();
  view.Show(dialog->Form());
  EXPECT_THAT([&] { dialog->DownloadAndRunFiles(); },
              ThrowsMessage<Exception>(HasSubstr("Synapse TCP/IP Socket error 10053")));
  EXPECT_EQ(fakes.http.requests().size(), 1u);
  EXPECT_FALSE(fakes.files.FileExists(kKept));
  EXPECT_FALSE(fakes.files.FileExists("/program/Temp"));
}

TEST_F(ResumedDownloadTest, AFailedTransferIsKeptWithWhatContinuesIt) {
  FailedRun(30000);
  EXPECT_EQ(fakes.files.Content(kKept), Body().substr(0, 30000));
  // If the info file is absent, the empty string fails every substring check below.
  const std::string info = fakes.files.Content(kKeptInfo).value_or("");
  EXPECT_THAT(info, HasSubstr("URL=http://server/setup.exe\r\n"));
  EXPECT_THAT(info, HasSubstr("VERSION=2.0.0.0\r\n"));
  EXPECT_THAT(info, HasSubstr("VALIDATOR=\"v1\"\r\n"));
  EXPECT_THAT(info, HasSubstr("SIZE=100000\r\n"));
  EXPECT_FALSE(fakes.files.FileExists("/program/Temp"));
}

TEST_F(ResumedDownloadTest, TheNextRunContinuesAKeptTransfer) {
  FailedRun(30000);
  // Six days and 23 hours is just under the seven days after which the SevenDaysOld case drops a
  // kept transfer.
  fakes.clock.Advance(std::chrono::hours(6 * 24 + 23));
  fakes.http.AddResponse(Rest(30000));
  auto dialog = LoopDialog();
  dialog->DownloadAndRunFiles();
  EXPECT_EQ(fakes.files.Content(kPlaced), Body());
  EXPECT_THAT(FileRequestHeaders().back(), ElementsAre("Range: bytes=30000-", "If-Range: \"v1\""));
  EXPECT_THAT(Log(*dialog), ::testing::Contains(HasSubstr("Resuming setup.exe at 29 KBytes of 98 KBytes.")));
  EXPECT_FALSE(fakes.files.FileExists(kKept));
  EXPECT_FALSE(fakes.files.FileExists(kKeptInfo));
}

// In signed mode the whole file's digest decides: bytes of a kept transfer
// that changed on disk between the runs make a file that is refused, and
// none of it stays.
TEST_F(ResumedDownloadTest, InSignedModeTheWholeFilesDigestDecides) {
  FailedRun(30000);
  std::string altered = Body().substr(0, 30000);
  // One byte of the kept bytes is changed on disk. The resumed request still goes out, so only the
  // digest of the whole assembled file can catch it.
  altered[100] ^= 0x20;
  fakes.files.WriteAtomically(kKept, altered);
  // Setting a public key turns on signed mode for this run.
  settings.UpdateSigningPublicKey = signing::EncodeBase64(std::string(32, '\x07'));
  fakes.http.AddResponse(Rest(30000));
  auto dialog = LoopDialog(std::string(kServerIni) + "FILE0SHA256=" + signing::Sha256Hex(Body()) +
                           "\r\nFILE0SIZE=" + std::to_string(kSize) + "\r\n");
  EXPECT_THAT([&] { dialog->DownloadAndRunFiles(); },
              ThrowsMessage<Exception>(HasSubstr("Downloaded file failed verification: setup.exe")));
  EXPECT_THAT(FileRequestHeaders().back(), ElementsAre("Range: bytes=30000-", "If-Range: \"v1\""));
  EXPECT_FALSE(fakes.files.FileExists(kPlaced));
  EXPECT_FALSE(fakes.files.FileExists("/program/Temp"));
  EXPECT_FALSE(fakes.files.FileExists(kKept));
  EXPECT_FALSE(fakes.files.FileExists(kKeptInfo));
}

struct DroppedCase {
  const char* name;
  std::string server_ini;
  std::chrono::hours later;
};

void PrintTo(const DroppedCase& c, std::ostream* out) { *out << c.name; }

class DroppedPartialTest : public ResumedDownloadTest, public ::testing::WithParamInterface<DroppedCase> {};

TEST_P(DroppedPartialTest, AKeptTransferThatNoLongerFitsStartsOver) {
  FailedRun(30000);
  ASSERT_TRUE(fakes.files.FileExists(kKept));
  fakes.clock.Advance(GetParam().later);
  fakes.http.AddResponse(Whole());
  auto dialog = LoopDialog(GetParam().server_ini);
  dialog->DownloadAndRunFiles();
  // An empty header list means the request was for the whole file, with no Range or If-Range.
  EXPECT_THAT(FileRequestHeaders().back(), IsEmpty());
  EXPECT_EQ(fakes.files.Content(kPlaced), Body());
  EXPECT_FALSE(fakes.files.FileExists(kKept));
  EXPECT_FALSE(fakes.files.FileExists(kKeptInfo));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DroppedPartialTest,
    ::testing::Values(
        DroppedCase{"VersionChanged",
                    "FILECOUNT=1\r\nFILE0NAME=setup.exe\r\nFILE0VERSION=3.0.0.0\r\nFILE0EXECUTE=NEVER\r\n",
                    std::chrono::hours(1)},
        DroppedCase{"SevenDaysOld", kServerIni, std::chrono::hours(7 * 24)}),
    [](const ::testing::TestParamInfo<DroppedCase>& info) { return std::string(info.param.name); });

TEST_F(ResumedDownloadTest, AServerWhoseFileChangedAnswersWholeAndTheFileStartsOver) {
  FailedRun(30000);
  const std::string changed(kSize, 'Z');
  FakeHttpResponse whole = FakeHttpResponse::Ok(changed);
  // The server ignores the range because the ETag "v1" sent in If-Range no longer matches. It
  // answers 200 with the whole new body, which replaces the kept bytes.
  whole.headers = {"ETag: \"v2\""};
  fakes.http.AddResponse(whole);
  auto dialog = LoopDialog();
  dialog->DownloadAndRunFiles();
  EXPECT_THAT(FileRequestHeaders().back(), ElementsAre("Range: bytes=30000-", "If-Range: \"v1\""));
  EXPECT_EQ(fakes.files.Content(kPlaced), changed);
}

TEST_F(ResumedDownloadTest, KeptTransfersOfOtherEntriesExpireAfterSevenDays) {
  // Only entry 0 is listed. Temp5 has an info file and Temp6 has none, and all three files are
  // gone after the run.
  fakes.files.AddFile("/program/Temp5.partial", "abc");
  fakes.files.AddFile("/program/Temp5.partial.ini", "KEPT=0\r\n");
  fakes.files.AddFile("/program/Temp6.partial", "abc");
  fakes.http.AddResponse(Whole());
  auto dialog = LoopDialog();
  dialog->DownloadAndRunFiles();
  EXPECT_FALSE(fakes.files.FileExists("/program/Temp5.partial"));
  EXPECT_FALSE(fakes.files.FileExists("/program/Temp5.partial.ini"));
  EXPECT_FALSE(fakes.files.FileExists("/program/Temp6.partial"));
}

TEST_F(ResumedDownloadTest, TheKeptTransfersNamesAreNoEntryNames) {
  // Names in the kept-transfer pattern are refused as entry names, even with different letter
  // case, as "temp12.PARTIAL.ini" shows.
  for (const char* name : {"Temp0.partial", "temp12.PARTIAL.ini"}) {
    auto dialog = LoopDialog(std::string("FILECOUNT=1\r\nFILE0NAME=") + name + "\r\nFILE0VERSION=1.0.0.0\r\n");
    EXPECT_THAT([&] { dialog->DownloadAndRunFiles(); },
                ThrowsMessage<Exception>(HasSubstr("Unsafe file name in Server Ini: " + std::string(name))));
  }
}

}  // namespace
}  // namespace qel::engine_test
