#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/clock.h"

namespace qel::testing {

// A clock whose tick readings are given in advance (the last one repeats
// once the script runs out) and whose regional formats are fixed, so
// tokens and alert bodies come out the same on every run.
class ScriptedClock final : public platform::Clock {
 public:
  void SetTicks(std::deque<std::uint32_t> ticks) { ticks_ = std::move(ticks); }

  platform::LocalTime Now() override { return now_; }
  std::uint32_t TickCount() override {
    const std::uint32_t tick = ticks_.front();
    if (ticks_.size() > 1) ticks_.pop_front();
    return tick;
  }
  std::string FormatShortDate(platform::LocalTime) override { return "5/14/2026"; }
  std::string FormatLongTime(platform::LocalTime) override { return "9:07:03 AM"; }

 private:
  std::deque<std::uint32_t> ticks_{1};
  platform::LocalTime now_ = platform::kZeroDateTime;
};

}  // namespace qel::testing
