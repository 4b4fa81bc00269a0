/*
 * Implements the fake clock. Local time, UTC time kept in milliseconds and a 32-bit tick count
 * start together and move together through Advance. Each reading returns its value from before the
 * automatic step, so a first reading gives the start. The formats come from the C++20 calendar
 * types, never from a locale.
 */
#include "testing/fakes/fake_clock.h"

#include <cstdio>

namespace qel::testing {

using namespace std::chrono;

FakeClock::FakeClock()
    : now_(local_days{year{2024} / January / 2} + hours{3} + minutes{4} + seconds{5}),
      utc_now_(sys_days{year{2024} / January / 2} + hours{3} + minutes{4} + seconds{5}) {}

void FakeClock::Advance(milliseconds step) {
  now_ += step;
  utc_now_ += step;
  // A step of 1000 from 4294967000 gives 704.
  tick_ += static_cast<std::uint32_t>(step.count());  // wraps like the real count
}

platform::LocalTime FakeClock::Now() {
  const platform::LocalTime now = now_;
  Advance(auto_step_);
  return now;
}

sys_seconds FakeClock::UtcNow() {
  // Only whole seconds are returned: with a 300 ms step, readings at :05.000, :05.300, :05.600 and
  // :05.900 all give :05.
  const sys_seconds now = floor<seconds>(utc_now_);
  Advance(auto_step_);
  return now;
}

std::uint32_t FakeClock::TickCount() {
  const std::uint32_t tick = tick_;
  Advance(auto_step_);
  return tick;
}

std::string FakeClock::FormatShortDate(platform::LocalTime time) {
  const year_month_day date{floor<days>(time)};
  char text[32];
  std::snprintf(text, sizeof text, "%02u/%02u/%04d", static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(date.year()));
  return text;
}

std::string FakeClock::FormatLongTime(platform::LocalTime time) {
  const hh_mm_ss<milliseconds> clock{time - floor<days>(time)};
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
  return text;
}

}  // namespace qel::testing
