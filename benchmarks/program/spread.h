#pragma once

#include <string>
#include <vector>

namespace qel::bench {

// The median, smallest and largest of repeated measurements.
struct Spread {
  double median = 0;
  double min = 0;
  double max = 0;
};

Spread SpreadOf(std::vector<double> values);

// "<median> <unit> (<min>-<max>)", e.g. "0.066 s (0.061-0.070)"; `scale`
// multiplies the values (1000 for milliseconds of seconds).
std::string Format(const Spread& spread, double scale, const char* unit, int decimals);

}  // namespace qel::bench
