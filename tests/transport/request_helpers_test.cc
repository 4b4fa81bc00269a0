/*
 * Tests the request helpers of TqelHttpSend on the fake platform. They cover multipart uploads
 * built byte for byte, form posts, and text, binary and file downloads. They also show how socket
 * failures and connection resets surface. Expected multipart bodies are rebuilt from the boundary
 * each request actually used, read back from its content type. The last test checks the stream
 * helper that adds a byte-order mark.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "testing/fakes/fake_platform.h"
#include "transport/multipart_body.h"
#include "transport/qel_http_send.h"

namespace qel {
namespace {

using ::testing::ElementsAre;
using testing::FakeHttpResponse;
using ::testing::ThrowsMessage;

// Boundaries of the helpers' own bodies: eight uppercase hex digits with a leading 0, then the
// mark.
const std::regex kBoundary("0[0-9A-F]{7}_Synapse_boundary");

// The boundary a multipart request used, from its content type.
std::string BoundaryOf(const testing::FakeHttpRequest& request) {
  const std::string prefix = "multipart/form-data; boundary=";
  EXPECT_EQ(request.mime_type.compare(0, prefix.size(), prefix), 0) << request.mime_type;
  return request.mime_type.substr(prefix.size());
}

// One file part and the closing boundary, with the exact casing the helpers write, such as the
// lowercase "content-disposition".
std::string FilePart(const std::string& boundary, const std::string& field, const std::string& file_name,
                     const std::string& data) {
  return "--" + boundary + "\r\n" + "content-disposition: form-data; name=\"" + field + "\"; filename=\"" +
         file_name + "\"\r\n" + "Content-Type: Application/octet-string\r\n\r\n" + data + "\r\n--" + boundary +
         "--\r\n";
}

class RequestHelpersTest : public ::testing::Test {
 protected:
  testing::FakePlatform test;
  TqelHttpSend session{test.platform};
};

TEST_F(RequestHelpersTest, PostFileSendsTheExactMultipartBody) {
  // Runs with non-empty and empty data, each on a fresh session with its own response. The
  // backslash path is sent as "a.txt", and the CRLF in the answer splits it into two lines.
  for (const std::string& data : {std::string("0123456789"), std::string()}) {
    test.http.AddResponse(FakeHttpResponse::Ok("stored\r\nok"));
    TqelHttpSend fresh(test.platform);
    NameValueList result;
    ASSERT_TRUE(fresh.PostFile("http://h/up", "upload", "C:\\dir\\a.txt", data, result));
    const testing::FakeHttpRequest& request = test.http.requests().back();
    const std::string boundary = BoundaryOf(request);
    EXPECT_TRUE(std::regex_match(boundary, kBoundary)) << boundary;
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, FilePart(boundary, "upload", "a.txt", data));
    EXPECT_THAT(result.Lines(), ElementsAre("stored", "ok"));
  }
}

// The fields come out sorted by name, a before b, whatever order they were given in. Each text
// part comes before the file part, and quotes in a value go in as they are.
TEST_F(RequestHelpersTest, PostFileWithFieldsPutsTextPartsFirst) {
  test.http.AddResponse(FakeHttpResponse::Ok(""));
  NameValueList result;
  ASSERT_TRUE(session.PostFile("http://h/up", "upload", "a.txt", {{"b", "2"}, {"a", "say \"1\""}}, "DATA", result));
  const testing::FakeHttpRequest& request = test.http.requests().back();
  const std::string b = BoundaryOf(request);
  EXPECT_EQ(request.body, "--" + b + "\r\ncontent-disposition: form-data; name=\"a\"\r\n\r\nsay \"1\"\r\n" +
                              "--" + b + "\r\ncontent-disposition: form-data; name=\"b\"\r\n\r\n2\r\n" +
                              FilePart(b, "upload", "a.txt", "DATA"));
}

// An empty field map gives the same body as the overload without fields.
TEST_F(RequestHelpersTest, PostFileWithoutFieldsEqualsThePlainUpload) {
  test.http.AddResponse(FakeHttpResponse::Ok(""));
  NameValueList result;
  session.PostFile("http://h/up", "f", "x.bin", std::map<std::string, std::string>{}, "xyz", result);
  const testing::FakeHttpRequest& request = test.http.requests().back();
  EXPECT_EQ(request.body, FilePart(BoundaryOf(request), "f", "x.bin", "xyz"));
}

// The upload that reads a file uses a plain client. The session's user agent and proxy are not
// applied, and no proxy lookup happens. The full path becomes the file name, and the boundary may
// start with any hex digit.
TEST_F(RequestHelpersTest, FileUploadRunsOnAPlainClientWithTheFullName) {
  test.files.AddFile("/dir/a.txt", "file bytes");
  test.proxy.Set("p1:8080");
  session.SetUserAgent("Custom agent");
  test.http.AddResponse(FakeHttpResponse::Ok("done"));
  NameValueList result;
  std::string error = "untouched";
  ASSERT_TRUE(session.PostFile("http://h/up", "upload", "/dir/a.txt", result, error));
  const testing::FakeHttpRequest& request = test.http.requests().back();
  const std::string boundary = BoundaryOf(request);
  EXPECT_TRUE(std::regex_match(boundary, std::regex("[0-9A-F]{8}_Synapse_boundary"))) << boundary;
  EXPECT_EQ(request.body, FilePart(boundary, "upload", "/dir/a.txt", "file bytes"));
  EXPECT_EQ(request.user_agent, "Mozilla/5.0 (compatible; Synapse)");
  EXPECT_EQ(request.proxy_host, "");
  EXPECT_EQ(test.proxy.queries(), 0);
  EXPECT_THAT(result.Lines(), ElementsAre("done"));
  EXPECT_EQ(error, "untouched");
}

// On a refused connection the file upload returns false and leaves result and error as they were.
TEST_F(RequestHelpersTest, FileUploadGivesFalseOnASocketFailure) {
  test.files.AddFile("/a.txt", "x");
  test.http.AddResponse(FakeHttpResponse::Failing(platform::kSocketConnectionRefused, "Connection refused"));
  NameValueList result;
  result.Add("before");
  std::string error = "untouched";
  EXPECT_FALSE(session.PostFile("http://h/up", "upload", "/a.txt", result, error));
  EXPECT_THAT(result.Lines(), ElementsAre("before"));
  EXPECT_EQ(error, "untouched") << "the plain client does not raise";
}

// A missing file raises before any request is sent.
TEST_F(RequestHelpersTest, FileUploadOfAMissingFileRaises) {
  NameValueList result;
  std::string error;
  EXPECT_THROW(session.PostFile("http://h/up", "upload", "/missing.txt", result, error), Exception);
  EXPECT_TRUE(test.http.requests().empty());
}

// The boundary is the value as eight uppercase hex digits, zero-padded: 0xABC gives 00000ABC.
// Boundaries drawn at random under the own-body limit all match kBoundary over 200 tries.
TEST_F(RequestHelpersTest, BoundaryIsEightHexDigitsAndTheMark) {
  EXPECT_EQ(MultipartBoundary(0), "00000000_Synapse_boundary");
  EXPECT_EQ(MultipartBoundary(0x0FFFFFF6), "0FFFFFF6_Synapse_boundary");
  EXPECT_EQ(MultipartBoundary(0xABC), "00000ABC_Synapse_boundary");
  for (int i = 0; i < 200; ++i) {
    EXPECT_TRUE(std::regex_match(RandomMultipartBoundary(kOwnBodyBoundaryLimit), kBoundary));
  }
}

// PostURL returns true for a 500 answer and splits its body on LF into lines. The form is sent as
// application/x-www-form-urlencoded with the session's user agent.
TEST_F(RequestHelpersTest, PostUrlSendsTheFormAndReturnsTheAnswerWhateverItsStatus) {
  test.http.AddResponse(FakeHttpResponse::Status(500, "Internal Server Error", "<h1>Oops</h1>\nline 2"));
  session.SetUserAgent("Mozilla/4.0+(compatible;+MSIE+6.0;+Windows+NT+5.1;+SV1)");
  NameValueList answer;
  ASSERT_TRUE(session.PostURL("http://h/scripts/x", "a=1&b=%2B", answer));
  const testing::FakeHttpRequest& request = test.http.requests().back();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body, "a=1&b=%2B");
  EXPECT_EQ(request.mime_type, "application/x-www-form-urlencoded");
  EXPECT_EQ(request.user_agent, "Mozilla/4.0+(compatible;+MSIE+6.0;+Windows+NT+5.1;+SV1)");
  EXPECT_THAT(answer.Lines(), ElementsAre("<h1>Oops</h1>", "line 2"));
}

// With no response scripted, the request fails with a socket error and the list keeps its line.
TEST_F(RequestHelpersTest, PostUrlToAnUnreachableServerRaisesAndLeavesTheListAlone) {
  NameValueList answer;
  answer.Add("kept");
  EXPECT_THROW(session.PostURL("http://h/x", "a=1", answer), platform::EHttpSocketError);
  EXPECT_THAT(answer.Lines(), ElementsAre("kept"));
}

// A body that runs until the connection closes ends in a reset. By default that raises and leaves
// the list empty. With resets ignored, the same body counts as success and its lines are kept.
TEST_F(RequestHelpersTest, ConnectionResetIsSuccessOnlyWhenIgnored) {
  FakeHttpResponse until_close = FakeHttpResponse::Ok("Got It\r\n");
  until_close.length = FakeHttpResponse::Length::kUntilClose;
  test.http.SetResponse("http://h/x", until_close);
  NameValueList answer;
  EXPECT_THAT([&] { session.PostURL("http://h/x", "a=1", answer); },
              ThrowsMessage<platform::EHttpSocketError>("Synapse TCP/IP Socket error 10054: Connection reset by peer"));
  EXPECT_EQ(answer.Count(), 0u);

  TqelHttpSend ignoring(test.platform);
  ignoring.SetIgnoreConnectionReset(true);
  EXPECT_TRUE(ignoring.PostURL("http://h/x", "a=1", answer));
  EXPECT_THAT(answer.Lines(), ElementsAre("Got It"));
}

// Ignoring resets covers only resets, so a timeout still raises.
TEST_F(RequestHelpersTest, IgnoringResetsStillRaisesOtherFailures) {
  test.http.AddResponse(FakeHttpResponse::TimedOut());
  session.SetIgnoreConnectionReset(true);
  NameValueList answer;
  EXPECT_THROW(session.PostURL("http://h/x", "a=1", answer), platform::EHttpSocketError);
}

// The answer is written from the stream's position 4, over "456789".
TEST_F(RequestHelpersTest, PostUrlStreamOverloadWritesAtTheStreamsPosition) {
  test.http.AddResponse(FakeHttpResponse::Ok("ANSWER"));
  platform::MemoryStream data(std::string("0123456789"));
  data.Seek(4);
  ASSERT_TRUE(session.PostURL("http://h/x", "a=1", data));
  EXPECT_EQ(data.Bytes(), "0123ANSWER");
}

// The body is written from the start although the position was 77, and the stream is not
// shortened. It holds 40 new bytes, then the last 60 old ones.
TEST_F(RequestHelpersTest, GetBinaryOverwritesFromTheStartWithoutShortening) {
  test.http.AddResponse(FakeHttpResponse::Ok(std::string(40, 'N')));
  platform::MemoryStream response(std::string(100, 'o'));
  response.Seek(77);
  ASSERT_TRUE(session.GetBinary("http://h/x", response));
  EXPECT_EQ(response.Bytes(), std::string(40, 'N') + std::string(60, 'o'));
  EXPECT_EQ(test.http.requests().back().method, "GET");
}

// The byte-order mark is dropped, and CRLF, lone CR and lone LF all end a line.
TEST_F(RequestHelpersTest, GetTextReadsLinesWithTheirEncoding) {
  test.http.AddResponse(
      FakeHttpResponse::Ok("\xEF\xBB\xBF"
                           "a=1\r\nb=2\rc=3\n"));
  NameValueList lines;
  ASSERT_TRUE(session.GetText("http://h/x", lines));
  EXPECT_THAT(lines.Lines(), ElementsAre("a=1", "b=2", "c=3"));
}

// A failed GetFile leaves the target empty, because it was emptied before the request.
TEST_F(RequestHelpersTest, GetFileWritesTheBodyAndKeepsAnEmptyFileOnFailure) {
  test.files.AddDirectory("/d");
  test.http.AddResponse(FakeHttpResponse::Ok("body"));
  ASSERT_TRUE(session.GetFile("http://h/x", "/d/f.bin"));
  EXPECT_EQ(test.files.Content("/d/f.bin"), "body");

  test.files.AddFile("/d/old.bin", "old");
  test.http.AddResponse(FakeHttpResponse::TimedOut());
  TqelHttpSend fresh(test.platform);
  EXPECT_THROW(fresh.GetFile("http://h/x", "/d/old.bin"), platform::EHttpSocketError);
  EXPECT_EQ(test.files.Content("/d/old.bin"), "");
}

// The first answer is still the client's document and is sent as the second request's body.
TEST_F(RequestHelpersTest, HelpersDoNotClearTheClient) {
  test.http.AddResponse(FakeHttpResponse::Ok("first"));
  test.http.AddResponse(FakeHttpResponse::Ok("second"));
  NameValueList lines;
  session.GetText("http://h/1", lines);
  session.GetText("http://h/2", lines);
  EXPECT_EQ(test.http.requests().back().body, "first") << "the previous document goes along";
}

// The mark is written only when the stream is at position 0. An empty stream gets the mark plus
// the text and ends at 6 (3 + 3). A stream at its end gets the text alone. A stream rewound to 0
// is overwritten from the start with the mark and the text.
TEST(ConvertToAnsiandStuffInStreamTest, MarksOnlyAStreamAtItsStart) {
  platform::MemoryStream empty;
  TqelHttpSend::ConvertToAnsiandStuffInStream(empty, "abc");
  EXPECT_EQ(empty.Bytes(), "\xEF\xBB\xBF" "abc");
  EXPECT_EQ(empty.Position(), 6u);

  platform::MemoryStream started(std::string("xyz"));
  started.Seek(3);
  TqelHttpSend::ConvertToAnsiandStuffInStream(started, "abc");
  EXPECT_EQ(started.Bytes(), "xyzabc");

  platform::MemoryStream rewound(std::string("xyz"));
  TqelHttpSend::ConvertToAnsiandStuffInStream(rewound, "\xC3\xA9");
  EXPECT_EQ(rewound.Bytes(), "\xEF\xBB\xBF\xC3\xA9");
}

}  // namespace
}  // namespace qel
