#pragma once

#include "platform/win32/win32_api.h"

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace qel::platform {

// A date and time of the system's calendar form, and back. The week day is
// filled in for the system's formatting functions.
LocalTime FromSystemTime(const SYSTEMTIME& time);
SYSTEMTIME ToSystemTime(LocalTime time);

// The local wall-clock time of a file time stamp (UTC), by the time-zone
// rules of that date.
LocalTime LocalTimeOfFileTime(const FILETIME& when);

// The local clock (GetLocalTime), the system clock in UTC, the system's millisecond tick count
// (GetTickCount, wrapping after 49.7 days) and the user's regional short
// date and long time formats (GetDateFormatEx DATE_SHORTDATE,
// GetTimeFormatEx with the default long time format). A date the system
// cannot format gives "".
class Win32Clock final : public Clock {
 public:
  Win32Clock() = default;

  LocalTime Now() override;
  std::chrono::sys_seconds UtcNow() override;
  std::uint32_t TickCount() override;
  std::string FormatShortDate(LocalTime time) override;
  std::string FormatLongTime(LocalTime time) override;
};

}  // namespace qel::platform
