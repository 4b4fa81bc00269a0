#include "platform/curl/curl_errors.h"

#include "platform/curl/curl_sockets.h"
#include "platform/http_client.h"

namespace qel::platform::curl {
namespace {

// A failure without a socket cause of its own; libcurl's text describes it.
constexpr int kSocketSystemCallFailure = 10107;

bool IsTlsFailure(CURLcode result) {
  switch (result) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return true;
    default:
      return false;
  }
}

// The socket error for a system error number seen on a connected socket.
int FromErrno(long os_errno, int fallback) { return WinsockNumber(os_errno).value_or(fallback); }

TransferFailure Socket(int code, const std::string& error_text = {}) {
  if (code == kSocketSystemCallFailure) return {TransferFailure::Kind::kSocket, code, error_text};
  return {TransferFailure::Kind::kSocket, code, SocketErrorText(code)};
}

}  // namespace

std::string SocketErrorText(int code) {
  switch (code) {
    case kSocketConnectionAborted:
      return "Software caused connection abort";
    case kSocketConnectionReset:
      return "Connection reset by peer";
    case kSocketTimedOut:
      return "Connection timed out";
    case kSocketConnectionRefused:
      return "Connection refused";
    case kSocketHostNotFound:
      return "Host not found";
    case kSocketNetworkUnreachable:
      return "Network is unreachable";
    case kSocketHostUnreachable:
      return "No route to host";
    default:
      return "Socket error";
  }
}

TransferFailure TranslateCurlFailure(CURLcode result, long os_errno, const std::string& error_text) {
  if (IsTlsFailure(result)) return {TransferFailure::Kind::kTls, kSocketSystemCallFailure, error_text};
  switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Socket(kSocketHostNotFound);
    case CURLE_OPERATION_TIMEDOUT:
      return Socket(kSocketTimedOut);
    case CURLE_COULDNT_CONNECT:
      return Socket(FromErrno(os_errno, kSocketConnectionRefused));
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
      // The server closed the connection before the answer was complete.
      return Socket(kSocketConnectionReset);
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      // A proxy that refuses the tunnel is no broken connection.
      if (os_errno == 0 && error_text.find("CONNECT") != std::string::npos) {
        return Socket(kSocketSystemCallFailure, error_text);
      }
      // Without a system error the peer ended the connection (a TLS
      // connection closed without its close notification, say).
      return Socket(FromErrno(os_errno, kSocketConnectionReset));
    default:
      return Socket(kSocketSystemCallFailure, error_text.empty() ? curl_easy_strerror(result) : error_text);
  }
}

}  // namespace qel::platform::curl
