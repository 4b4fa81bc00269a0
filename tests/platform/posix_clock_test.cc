#include "platform/posix/posix_clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <thread>

namespace qel::platform {
namespace {

using namespace std::chrono;

// The test program runs in the C locale: "%m/%d/%y" and "%H:%M:%S".
TEST(PosixClockTest, FormatsWithTheLocaleDateAndTimeFormats) {
  PosixClock clock;
  const LocalTime time = local_days{year{2024} / January / 2} + hours{15} + minutes{4} + seconds{5} + milliseconds{999};
  EXPECT_EQ(clock.FormatShortDate(time), "01/02/24");
  EXPECT_EQ(clock.FormatLongTime(time), "15:04:05");
  EXPECT_EQ(clock.FormatShortDate(local_days{year{1999} / December / 31}), "12/31/99");
  EXPECT_EQ(clock.FormatLongTime(local_days{year{1999} / December / 31}), "00:00:00");
}

TEST(PosixClockTest, NowIsTheLocalWallClock) {
  PosixClock clock;
  const time_t before = ::time(nullptr);
  const LocalTime now = clock.Now();
  struct tm local {};
  ::localtime_r(&before, &local);
  const LocalTime expected = local_days{year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday} +
                             hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec};
  EXPECT_GE(now, expected);
  EXPECT_LT(now, expected + minutes{1});
}

TEST(PosixClockTest, TickCountCountsMilliseconds) {
  PosixClock clock;
  const std::uint32_t start = clock.TickCount();
  std::this_thread::sleep_for(milliseconds{30});
  const std::uint32_t elapsed = clock.TickCount() - start;  // wraps correctly
  EXPECT_GE(elapsed, 30u);
  EXPECT_LT(elapsed, 60000u);
}

}  // namespace
}  // namespace qel::platform
