#pragma once

#include <chrono>

namespace qel::platform {

// A local wall-clock date and time with millisecond resolution.
using LocalTime = std::chrono::local_time<std::chrono::milliseconds>;

// The zero date-time of the system's documents: 30 December 1899, 00:00.
inline constexpr LocalTime kZeroDateTime{
    std::chrono::local_days{std::chrono::year{1899} / std::chrono::December / 30}};

}  // namespace qel::platform
