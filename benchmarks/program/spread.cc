/*
 * Reduces repeated measurements to a median, minimum and maximum, renders them scaled with a unit,
 * and gives all zeros when there are no values; an even count takes the upper middle value.
 */
#include "benchmarks/program/spread.h"

#include <algorithm>
#include <cstdio>

namespace qel::bench {

Spread SpreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

std::string Format(const Spread& spread, double scale, const char* unit, int decimals) {
  char text[96];
  std::snprintf(text, sizeof text, "%.*f %s (%.*f-%.*f)", decimals, spread.median * scale, unit, decimals,
                spread.min * scale, decimals, spread.max * scale);
  return text;
}

}  // namespace qel::bench
