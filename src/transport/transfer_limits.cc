/*
 * Builds platform::TransferLimits from the deployment settings; each kind of request sets only its
 * own fields and leaves the others at TransferLimits' defaults. ScopedTransferLimits saves a
 * client's limits when it is constructed and restores them when it is destroyed.
 */
#include "transport/transfer_limits.h"

namespace qel {

platform::TransferLimits ConfigurationLimits(const DeploymentSettings& settings) {
  platform::TransferLimits limits;
  limits.max_body_bytes = settings.MaxConfigurationBytes;
  limits.deadline_ms = settings.RequestDeadlineMs;
  return limits;
}

platform::TransferLimits ReplyLimits(const DeploymentSettings& settings) {
  platform::TransferLimits limits;
  limits.max_body_bytes = settings.MaxReplyBytes;
  limits.deadline_ms = settings.RequestDeadlineMs;
  return limits;
}

platform::TransferLimits FileDownloadLimits(const DeploymentSettings& settings) {
  platform::TransferLimits limits;
  limits.min_bytes_per_second = settings.MinBytesPerSecond;
  limits.low_speed_window_ms = settings.LowSpeedWindowMs;
  return limits;
}

ScopedTransferLimits::ScopedTransferLimits(platform::HttpClient& client, const platform::TransferLimits& limits)
    : client_(client), previous_(client.Limits()) {
  client_.SetLimits(limits);
}

ScopedTransferLimits::~ScopedTransferLimits() { client_.SetLimits(previous_); }

}  // namespace qel
