#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/local_time.h"

namespace qel::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  virtual LocalTime Now() = 0;
  // Coordinated universal time, to the second.
  virtual std::chrono::sys_seconds UtcNow() = 0;
  // Milliseconds since an arbitrary start, wrapping at 32 bits.
  virtual std::uint32_t TickCount() = 0;

  // The user's regional short date and long time formats.
  virtual std::string FormatShortDate(LocalTime time) = 0;
  virtual std::string FormatLongTime(LocalTime time) = 0;

 protected:
  Clock() = default;
};

}  // namespace qel::platform
