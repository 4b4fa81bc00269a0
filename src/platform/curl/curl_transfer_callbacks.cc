/*
 * Adapts libcurl's C callbacks to a TransferReceiver. Each callback casts its user pointer back to
 * the receiver that RouteTransferCallbacks stored, and turns the receiver's bool into the return
 * value that libcurl reads as go on or stop.
 */
#include "platform/curl/curl_transfer_callbacks.h"

#include <cstddef>

namespace qel::platform::curl {
namespace {

std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count, void* receiver) {
  const std::size_t length = size * count;
  // libcurl treats any count other than the one it passed as a failure, so returning 0 stops the
  // transfer.
  return static_cast<TransferReceiver*>(receiver)->HeaderReceived({data, length}) ? length : 0;
}

std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* receiver) {
  const std::size_t length = size * count;
  return static_cast<TransferReceiver*>(receiver)->BodyReceived({data, length}) ? length : 0;
}

// The four byte counts are ignored; any nonzero return aborts.
int ProgressCallback(void* receiver, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<TransferReceiver*>(receiver)->ShouldContinue() ? 0 : 1;
}

}  // namespace

void RouteTransferCallbacks(CURL* handle, TransferReceiver& receiver) {
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &HeaderCallback);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &receiver);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteCallback);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &receiver);
  // The transfer-info callback runs only while NOPROGRESS is 0.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &receiver);
}

}  // namespace qel::platform::curl
