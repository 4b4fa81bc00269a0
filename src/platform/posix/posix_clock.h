#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace qel::platform {

// The local wall-clock time of a system time stamp.
LocalTime ToLocalTime(const struct timespec& when);

// The system clock in the local time zone and in UTC, a tick count from the monotonic
// clock, and the date and time formats of the current LC_TIME locale
// (nl_langinfo D_FMT and T_FMT; "%m/%d/%y" and "%H:%M:%S" in the C locale).
class PosixClock final : public Clock {
 public:
  PosixClock() = default;

  LocalTime Now() override;
  std::chrono::sys_seconds UtcNow() override;
  std::uint32_t TickCount() override;
  std::string FormatShortDate(LocalTime time) override;
  std::string FormatLongTime(LocalTime time) override;
};

}  // namespace qel::platform
