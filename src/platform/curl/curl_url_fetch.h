#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/curl/curl_handles.h"
#include "platform/curl/curl_setup.h"
#include "platform/curl/curl_transfer_callbacks.h"
#include "platform/http_client.h"

namespace qel::platform::curl {

// A plain fetch on a libcurl multi handle of its own: the transfer is
// driven only while the caller waits for data, so at most a few socket
// reads are held in memory. Redirects are followed.
class CurlUrlFetch : public UrlFetch, private TransferReceiver {
 public:
  CurlUrlFetch(const UrlFetchRequest& request, int timeout_ms, const std::string& ca_file);
  ~CurlUrlFetch() override;

  std::uint32_t AnnouncedLength() override;
  std::string Read(std::size_t max_bytes) override;

 private:
  void Open(const UrlFetchRequest& request);
  // Drives the transfer once; false when it has ended.
  bool Pump();

  bool HeaderReceived(std::string_view line) override;
  bool BodyReceived(std::string_view data) override;
  bool ShouldContinue() override;

  std::string ca_file_;
  int timeout_ms_;
  EasyHandle easy_;
  MultiHandle multi_;
  HeaderList headers_;
  StallWatch stall_;
  bool attached_ = false;
  bool done_ = false;
  bool failed_ = false;
  // The response whose headers came last: its status and length.
  long status_ = 0;
  std::optional<std::int64_t> length_;
  bool redirected_ = false;
  bool final_headers_ = false;
  std::string buffer_;
  std::size_t buffer_offset_ = 0;
};

}  // namespace qel::platform::curl
