#pragma once

#include <curl/curl.h>

#include <string_view>

namespace qel::platform::curl {

// What a transfer on an easy handle tells its owner. The hooks run inside
// libcurl's callbacks, so they must not re-enter libcurl on the same handle
// and must not throw. Copying is deleted: libcurl keeps the address.
class TransferReceiver {
 public:
  virtual ~TransferReceiver() = default;
  TransferReceiver(const TransferReceiver&) = delete;
  TransferReceiver& operator=(const TransferReceiver&) = delete;

  // One header line as libcurl hands it, line break included (also the
  // empty line that ends a response's headers). False ends the transfer
  // with CURLE_WRITE_ERROR.
  virtual bool HeaderReceived(std::string_view line) = 0;
  // The next bytes of the body. False ends the transfer with
  // CURLE_WRITE_ERROR.
  virtual bool BodyReceived(std::string_view data) = 0;
  // Asked often while the transfer runs, and about once a second while
  // nothing moves. False ends the transfer with CURLE_ABORTED_BY_CALLBACK.
  virtual bool ShouldContinue() = 0;

 protected:
  TransferReceiver() = default;
};

// Routes the header, write and progress callbacks of `handle` to
// `receiver`, which must outlive every transfer on the handle (or until
// the options are reset).
void RouteTransferCallbacks(CURL* handle, TransferReceiver& receiver);

}  // namespace qel::platform::curl
