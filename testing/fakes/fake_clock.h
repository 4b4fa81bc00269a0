#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace qel::testing {

// A clock that moves only when told. Now starts at 2 January 2024 03:04:05,
// UtcNow at the same wall-clock time in UTC (a machine in UTC), and
// TickCount at 0; Advance moves all three. With an automatic step every
// reading of any of them moves all three by that step afterwards, so a loop
// that waits on the clock ends without real time passing. The formats are
// fixed: "MM/DD/YYYY" and "HH:MM:SS".
class FakeClock final : public platform::Clock {
 public:
  FakeClock();

  void SetNow(platform::LocalTime now) { now_ = now; }
  void SetUtcNow(std::chrono::sys_seconds now) { utc_now_ = now; }
  void SetTickCount(std::uint32_t tick) { tick_ = tick; }
  void Advance(std::chrono::milliseconds step);
  void SetAutoAdvance(std::chrono::milliseconds step) { auto_step_ = step; }

  platform::LocalTime Now() override;
  std::chrono::sys_seconds UtcNow() override;
  std::uint32_t TickCount() override;
  std::string FormatShortDate(platform::LocalTime time) override;
  std::string FormatLongTime(platform::LocalTime time) override;

 private:
  platform::LocalTime now_;
  std::chrono::sys_time<std::chrono::milliseconds> utc_now_;
  std::uint32_t tick_ = 0;
  std::chrono::milliseconds auto_step_{0};
};

}  // namespace qel::testing
