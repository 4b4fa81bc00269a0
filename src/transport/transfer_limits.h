#pragma once

#include "platform/http_client.h"
#include "utils/deployment_settings.h"

namespace qel {

// Which bounds each kind of request gets from the deployment settings.

// The server configuration: at most MaxConfigurationBytes, within
// RequestDeadlineMs.
platform::TransferLimits ConfigurationLimits(const DeploymentSettings& settings);

// The support server's reply to an alert or a status upload: at most
// MaxReplyBytes, within RequestDeadlineMs.
platform::TransferLimits ReplyLimits(const DeploymentSettings& settings);

// A listed file, whose size the update server decides: no size or time
// bound, but given up below MinBytesPerSecond over LowSpeedWindowMs.
platform::TransferLimits FileDownloadLimits(const DeploymentSettings& settings);

// Gives `client` other limits for as long as it lives, then restores the
// ones it had. The client must outlive it.
class ScopedTransferLimits {
 public:
  ScopedTransferLimits(platform::HttpClient& client, const platform::TransferLimits& limits);
  ~ScopedTransferLimits();
  ScopedTransferLimits(const ScopedTransferLimits&) = delete;
  ScopedTransferLimits& operator=(const ScopedTransferLimits&) = delete;

 private:
  platform::HttpClient& client_;
  platform::TransferLimits previous_;
};

}  // namespace qel
