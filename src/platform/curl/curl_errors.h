#pragma once

#include <curl/curl.h>

#include <string>

namespace qel::platform::curl {

// A failed transfer in the system's terms: a socket error with its Windows
// socket number and description. A TLS failure has no socket cause of its
// own: it is numbered 10107, and its description (libcurl's text) is to be
// made clear by the caller, who knows the URL and the trusted authorities.
struct TransferFailure {
  enum class Kind { kSocket, kTls };
  Kind kind = Kind::kSocket;
  int code = 0;
  std::string description;
};

// The description of a Windows socket error number ("Connection reset by
// peer" for 10054, ...).
std::string SocketErrorText(int code);

// Translates libcurl's result of a failed transfer, with the system error
// number libcurl saw (0 when none) and its error buffer.
TransferFailure TranslateCurlFailure(CURLcode result, long os_errno, const std::string& error_text);

}  // namespace qel::platform::curl
