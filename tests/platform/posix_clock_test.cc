/*
 * Checks PosixClock and ToLocalTime against the C library's notion of local time. Formatting is
 * tested in the C locale, which fixes the date and time patterns. Conversions depend on the TZ
 * environment variable, so those tests hold a TimeZone for their whole body. TimeZone sets TZ and
 * calls tzset on construction, then restores the earlier value (or removes it) and calls tzset
 * again on destruction. Now is compared with the system clock shifted by the zone's offset, UtcNow
 * with time(), and TickCount with a real sleep.
 */
#include "platform/posix/posix_clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace qel::platform {
namespace {

using namespace std::chrono;

// The test program runs in the C locale: "%m/%d/%y" and "%H:%M:%S".
TEST(PosixClockTest, FormatsWithTheLocaleDateAndTimeFormats) {
  PosixClock clock;
  // The 999 milliseconds must not round the seconds up: the expected time is 15:04:05, not
  // 15:04:06.
  const LocalTime time = local_days{year{2024} / January / 2} + hours{15} + minutes{4} + seconds{5} + milliseconds{999};
  EXPECT_EQ(clock.FormatShortDate(time), "01/02/24");
  EXPECT_EQ(clock.FormatLongTime(time), "15:04:05");
  EXPECT_EQ(clock.FormatShortDate(local_days{year{1999} / December / 31}), "12/31/99");
  // A bare local_days is midnight, and the year is shown in two digits.
  EXPECT_EQ(clock.FormatLongTime(local_days{year{1999} / December / 31}), "00:00:00");
}

// Sets the process's time zone for the scope of a test.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // Copies the old value, because a later setenv may overwrite the storage that getenv returned.
    if (const char* saved = std::getenv("TZ")) saved_ = saved;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZone() {
    // tzset after restoring lets later conversions in the process see the restored zone again.
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  // Copying is deleted, so only one object restores TZ.
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

TEST(PosixClockTest, ConvertsAnInstantToTheLocalWallClock) {
  // The nanosecond field carries 999 ms, which the expected local times keep.
  const struct timespec instant {1704164645, 999'000'000};  // 2024-01-02 03:04:05.999 UTC
  struct Case {
    const char* zone;
    LocalTime expected;
  };
  // POSIX TZ offsets count west as positive. EST5 takes five hours off 03:04:05, giving 22:04:05
  // on January 1st. JST-9 adds nine hours, giving 12:04:05.
  const Case cases[] = {
      {"UTC0", local_days{year{2024} / January / 2} + hours{3} + minutes{4} + seconds{5} + milliseconds{999}},
      {"EST5", local_days{year{2024} / January / 1} + hours{22} + minutes{4} + seconds{5} + milliseconds{999}},
      {"JST-9", local_days{year{2024} / January / 2} + hours{12} + minutes{4} + seconds{5} + milliseconds{999}},
  };
  for (const Case& c : cases) {
    const TimeZone zone(c.zone);
    EXPECT_EQ(ToLocalTime(instant), c.expected) << c.zone;
  }
}

TEST(PosixClockTest, NowIsTheLocalWallClock) {
  const TimeZone zone("EST5");
  PosixClock clock;
  // Both bounds are floored to milliseconds, so a Now truncated to milliseconds still lies between
  // them.
  const auto before = floor<milliseconds>(system_clock::now());
  const LocalTime now = clock.Now();
  const auto after = floor<milliseconds>(system_clock::now());
  // Five hours behind UTC, whatever the machine's own zone.
  EXPECT_GE(now, LocalTime{before.time_since_epoch()} - hours{5});
  EXPECT_LE(now, LocalTime{after.time_since_epoch()} - hours{5});
}

TEST(PosixClockTest, UtcNowIsTheSystemClockWhateverTheLocalZone) {
  const TimeZone zone("JST-9");
  PosixClock clock;
  // time() counts whole seconds since the epoch in UTC and is not affected by TZ, so JST-9 must
  // not shift UtcNow.
  const sys_seconds before{seconds{::time(nullptr)}};
  const sys_seconds now = clock.UtcNow();
  const sys_seconds after{seconds{::time(nullptr)}};
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

TEST(PosixClockTest, TickCountCountsMilliseconds) {
  PosixClock clock;
  const std::uint32_t start = clock.TickCount();
  std::this_thread::sleep_for(milliseconds{30});
  // The 32-bit subtraction works modulo 2^32. For example, start 0xFFFFFFF0 and end 0x0000000E
  // give 30.
  const std::uint32_t elapsed = clock.TickCount() - start;  // wraps correctly
  EXPECT_GE(elapsed, 30u);
  // The upper bound only leaves room for slow scheduling.
  EXPECT_LT(elapsed, 60000u);
}

}  // namespace
}  // namespace qel::platform
