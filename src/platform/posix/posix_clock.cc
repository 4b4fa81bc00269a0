/*
 * Converts system time stamps to local wall-clock time, reads the realtime and monotonic clocks,
 * and formats dates and times with the locale's D_FMT and T_FMT patterns. Format goes through
 * ToTm, which rebuilds a struct tm from a LocalTime's calendar fields so that strftime sees the
 * same date and time the LocalTime holds.
 */
#include "platform/posix/posix_clock.h"

#include <langinfo.h>

#include <chrono>
#include <ctime>

namespace qel::platform {
namespace {

struct tm ToTm(LocalTime time) {
  using namespace std::chrono;
  // floor rather than truncation keeps the time of day non-negative for times before the epoch, so
  // hh_mm_ss splits a positive span.
  const local_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> clock{time - day};
  struct tm out {};
  out.tm_year = static_cast<int>(date.year()) - 1900;
  out.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  out.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  out.tm_hour = static_cast<int>(clock.hours().count());
  out.tm_min = static_cast<int>(clock.minutes().count());
  out.tm_sec = static_cast<int>(clock.seconds().count());
  out.tm_wday = static_cast<int>(weekday{day}.c_encoding());
  // Days since January 1 of the same year: the 60th day of a year gives 59.
  out.tm_yday = static_cast<int>((day - local_days{date.year() / January / 1}).count());
  // -1 lets the C library decide whether daylight saving time applies.
  out.tm_isdst = -1;
  return out;
}

std::string Format(LocalTime time, nl_item item) {
  const struct tm fields = ToTm(time);
  char buffer[256];
  // strftime returns 0 when the result does not fit in 256 bytes, which gives an empty string.
  const std::size_t length = std::strftime(buffer, sizeof buffer, ::nl_langinfo(item), &fields);
  return std::string(buffer, length);
}

}  // namespace

LocalTime ToLocalTime(const struct timespec& when) {
  struct tm local {};
  ::localtime_r(&when.tv_sec, &local);
  using namespace std::chrono;
  const local_days day{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                       static_cast<unsigned>(local.tm_mday)};
  // The nanoseconds are truncated to milliseconds: 999999999 ns gives 999 ms.
  return day + hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec} +
         milliseconds{when.tv_nsec / 1000000};
}

LocalTime PosixClock::Now() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return ToLocalTime(now);
}

std::chrono::sys_seconds PosixClock::UtcNow() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

std::uint32_t PosixClock::TickCount() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const auto milliseconds =
      static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
  // The cast keeps the low 32 bits, so the count wraps to 0 about every 49.7 days (2^32 ms).
  return static_cast<std::uint32_t>(milliseconds);
}

std::string PosixClock::FormatShortDate(LocalTime time) { return Format(time, D_FMT); }

std::string PosixClock::FormatLongTime(LocalTime time) { return Format(time, T_FMT); }

}  // namespace qel::platform
