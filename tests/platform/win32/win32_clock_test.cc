/*
 * Tests Win32Clock against the system's own clocks and files. UtcNow must lie between two readings
 * of the system's UTC time, and dates and times must format in the user's formats. SYSTEMTIME
 * conversions must round-trip to the millisecond, Now must match the times files are stamped with,
 * and the tick counter must advance.
 */
#include "platform/win32/win32_clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/win32/win32_files.h"
#include "tests/platform/win32/test_support.h"

namespace qel::platform {
namespace {

using ::testing::HasSubstr;

// The system's own UTC clock, to the second.
std::chrono::sys_seconds SystemUtc() {
  using namespace std::chrono;
  SYSTEMTIME utc{};
  ::GetSystemTime(&utc);
  // Builds a whole-second UTC time from the SYSTEMTIME fields. The milliseconds are dropped, so
  // the result is floored to the second, like UtcNow's sys_seconds.
  return sys_days{year{utc.wYear} / month{utc.wMonth} / utc.wDay} + hours{utc.wHour} + minutes{utc.wMinute} +
         seconds{utc.wSecond};
}

TEST(Win32ClockTest, UtcNowIsTheSystemsUtcClock) {
  using namespace std::chrono;
  Win32Clock clock;
  // Reading the system clock before and after UtcNow brackets it, so the check holds even when a
  // second boundary passes between the calls.
  const sys_seconds before = SystemUtc();
  const sys_seconds now = clock.UtcNow();
  const sys_seconds after = SystemUtc();
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

TEST(Win32ClockTest, FormatsDatesAndTimesInTheUsersFormats) {
  using namespace std::chrono;
  Win32Clock clock;
  const LocalTime afternoon = local_days{year{2021} / June / 15} + hours{13} + minutes{34} + seconds{56};
  const std::string date = clock.FormatShortDate(afternoon);
  // Only substrings are checked because order and separators follow the user's locale. The year
  // may show as 21 or 2021 and June as 6 or 06, and each of these contains the checked digits.
  EXPECT_THAT(date, HasSubstr("15"));
  EXPECT_THAT(date, HasSubstr("6"));
  EXPECT_THAT(date, HasSubstr("21"));
  const std::string time = clock.FormatLongTime(afternoon);
  EXPECT_THAT(time, HasSubstr("34"));
  EXPECT_THAT(time, HasSubstr("56"));
  EXPECT_NE(clock.FormatShortDate(kZeroDateTime), "") << "the documents' zero date";
  EXPECT_NE(clock.FormatShortDate(afternoon + days{1}), date);
}

TEST(Win32ClockTest, SystemTimeRoundTripsToTheMillisecond) {
  using namespace std::chrono;
  // The zero date and a leap-day time one millisecond before midnight test both ends. The day of
  // the week must match the C encoding, where Sunday is 0.
  for (const LocalTime time : {kZeroDateTime, LocalTime{local_days{year{2024} / February / 29} + hours{23} +
                                                        minutes{59} + seconds{59} + milliseconds{999}}}) {
    const SYSTEMTIME system = ToSystemTime(time);
    EXPECT_EQ(FromSystemTime(system), time);
    EXPECT_EQ(system.wDayOfWeek, weekday{floor<days>(time)}.c_encoding());
  }
}

TEST(Win32ClockTest, NowIsTheLocalTimeThatFilesAreStampedWith) {
  const TempFolder folder;
  Win32Files files;
  Win32Clock clock;
  files.WriteAtomically(folder.File("stamp"), "x");
  const std::optional<LocalTime> stamped = files.ModificationTime(folder.File("stamp"));
  ASSERT_TRUE(stamped.has_value());
  // Modification times come back as local time. A minute's slack covers the write and the
  // file-time granularity, yet still catches a time-zone offset of an hour.
  EXPECT_LT(std::chrono::abs(clock.Now() - *stamped), std::chrono::minutes{1});
}

TEST(Win32ClockTest, TickCountAdvances) {
  Win32Clock clock;
  const std::uint32_t first = clock.TickCount();
  ::Sleep(50);
  // The difference is taken as uint32, so a counter that wraps between the two readings still
  // gives a small positive number.
  EXPECT_GT(static_cast<std::uint32_t>(clock.TickCount() - first), 0u);
}

}  // namespace
}  // namespace qel::platform
