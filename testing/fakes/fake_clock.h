#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace qel::testing {

// A clock that moves only when told. Now starts at 2 January 2024 03:04:05
// and TickCount at 0; Advance moves both. With an automatic step every
// reading of either moves both by that step afterwards, so a loop that waits
// on the clock ends without real time passing. The formats are fixed:
// "MM/DD/YYYY" and "HH:MM:SS".
class FakeClock final : public platform::Clock {
 public:
  FakeClock();

  void SetNow(platform::LocalTime now) { now_ = now; }
  void SetTickCount(std::uint32_t tick) { tick_ = tick; }
  void Advance(std::chrono::milliseconds step);
  void SetAutoAdvance(std::chrono::milliseconds step) { auto_step_ = step; }

  platform::LocalTime Now() override;
  std::uint32_t TickCount() override;
  std::string FormatShortDate(platform::LocalTime time) override;
  std::string FormatLongTime(platform::LocalTime time) override;

 private:
  platform::LocalTime now_;
  std::uint32_t tick_ = 0;
  std::chrono::milliseconds auto_step_{0};
};

}  // namespace qel::testing
