#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/curl/curl_http_client_factory.h"
#include "platform/posix/posix_files.h"
#include "testing/fakes/fake_platform.h"
#include "testing/net/fault_server.h"
#include "testing/net/temp_dir.h"

namespace qel::testing {

// Small bounds, so that no test waits long.
inline constexpr std::int64_t kTestByteLimit = 64 * 1024;
inline constexpr int kTestDeadlineMs = 1500;
inline constexpr int kTestMinBytesPerSecond = 1024;
inline constexpr int kTestLowSpeedWindowMs = 2000;
// Each wait may take longer than the deadline, the speed window and a
// drip's pause: only the bound under test can end those requests.
inline constexpr int kTestWaitMs = 5000;
// How late a bound may end its request: the speed floor is an average
// that fires a few seconds after its window, and sanitizers are slow.
inline constexpr auto kTestLateness = std::chrono::seconds(5);

// The byte limit alone.
inline platform::TransferLimits ByteLimit() {
  platform::TransferLimits limits;
  limits.max_body_bytes = kTestByteLimit;
  return limits;
}

// The real client and real files against a fault server on 127.0.0.1. New
// clients start with the speed floor, as the program's do.
class LimitsTest : public ::testing::Test {
 protected:
  static platform::TransferLimits SpeedFloor() {
    platform::TransferLimits limits;
    limits.min_bytes_per_second = kTestMinBytesPerSecond;
    limits.low_speed_window_ms = kTestLowSpeedWindowMs;
    return limits;
  }

  std::string Target(const std::string& name) const { return folder_.File(name); }

  static std::chrono::steady_clock::duration TimeOf(const std::function<void()>& action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::steady_clock::now() - start;
  }

  net::FaultServer server_;
  net::TempDir folder_;
  platform::PosixFiles files_;
  platform::CurlHttpClientFactory http_{platform::CurlHttpOptions{kTestWaitMs, {}, SpeedFloor()}};
  FakePlatform test_{{.files = &files_, .http = &http_}};
};

}  // namespace qel::testing
