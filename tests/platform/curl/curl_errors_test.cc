/*
 * Table-driven check of TranslateCurlFailure, which turns a curl result, the OS errno and curl's
 * error text into a failure kind, a numeric code and a description. Several curl results fold into
 * one reset code. The errno chooses among connect failures, and the text decides when the result
 * alone is ambiguous. TLS results keep curl's own text as their description.
 */
#include "platform/curl/curl_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace qel::platform::curl {
namespace {

// The inputs come first (result, os_errno, error_text), then the expected kind, code and
// description.
struct FailureCase {
  CURLcode result;
  long os_errno;
  const char* error_text;
  TransferFailure::Kind kind;
  int code;
  const char* description;
};

class TranslateCurlFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(TranslateCurlFailureTest, GivesTheSystemsSocketError) {
  const FailureCase& c = GetParam();
  const TransferFailure failure = TranslateCurlFailure(c.result, c.os_errno, c.error_text);
  EXPECT_EQ(failure.kind, c.kind);
  EXPECT_EQ(failure.code, c.code);
  EXPECT_EQ(failure.description, c.description);
}

// Short names keep each case of the table on one line.
constexpr auto kSocket = TransferFailure::Kind::kSocket;
constexpr auto kTls = TransferFailure::Kind::kTls;

// CURLE_RECV_ERROR appears three times. With ECONNRESET, or with no errno and a TLS read-eof text,
// it gives 10054. With a proxy tunnel text it gives 10107 and keeps that text as the description.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranslateCurlFailureTest,
    ::testing::Values(
        FailureCase{CURLE_COULDNT_RESOLVE_HOST, 0, "", kSocket, 11001, "Host not found"},
        FailureCase{CURLE_COULDNT_RESOLVE_PROXY, 0, "", kSocket, 11001, "Host not found"},
        FailureCase{CURLE_COULDNT_CONNECT, ECONNREFUSED, "", kSocket, 10061, "Connection refused"},
        FailureCase{CURLE_COULDNT_CONNECT, ENETUNREACH, "", kSocket, 10051, "Network is unreachable"},
        FailureCase{CURLE_OPERATION_TIMEDOUT, 0, "", kSocket, 10060, "Connection timed out"},
        FailureCase{CURLE_RECV_ERROR, ECONNRESET, "", kSocket, 10054, "Connection reset by peer"},
        FailureCase{CURLE_RECV_ERROR, 0, "SSL_read: unexpected eof", kSocket, 10054, "Connection reset by peer"},
        FailureCase{CURLE_SEND_ERROR, EPIPE, "", kSocket, 10054, "Connection reset by peer"},
        FailureCase{CURLE_PARTIAL_FILE, 0, "", kSocket, 10054, "Connection reset by peer"},
        FailureCase{CURLE_GOT_NOTHING, 0, "", kSocket, 10054, "Connection reset by peer"},
        FailureCase{CURLE_RECV_ERROR, 0, "CONNECT tunnel failed, response 403", kSocket, 10107,
                    "CONNECT tunnel failed, response 403"},
        FailureCase{CURLE_PEER_FAILED_VERIFICATION, 0, "certificate problem", kTls, 10107, "certificate problem"},
        FailureCase{CURLE_SSL_CONNECT_ERROR, 0, "handshake", kTls, 10107, "handshake"}));

}  // namespace
}  // namespace qel::platform::curl
