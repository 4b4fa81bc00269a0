/*
 * Builds and recognises the hidden names of atomic-write temporaries; both recognisers go through
 * TargetOf, which parses a name back to its target.
 */
#include "platform/temporary_names.h"

#include <algorithm>

namespace qel::platform {
namespace {

constexpr std::string_view kMarker = ".tmp";

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The target's name within a temporary's name, or "" when `name` is not one:
// "." + target + ".tmp" + digits + "-" + digits, the target not empty.
std::string_view TargetOf(std::string_view name) {
  if (!name.starts_with('.')) return {};
  const std::size_t marker = name.rfind(kMarker);
  // rfind takes the last ".tmp", so a target may contain one itself, and a marker below 2 would
  // leave no target. For example, ".data.tmp12-3" has the marker at 5, splits "12-3" at the dash
  // and yields "data"; ".a.tmp1-2-3" fails because "2-3" is not all digits.
  if (marker == std::string_view::npos || marker < 2) return {};
  const std::string_view numbers = name.substr(marker + kMarker.size());
  const std::size_t dash = numbers.find('-');
  if (dash == std::string_view::npos || !AllDigits(numbers.substr(0, dash)) || !AllDigits(numbers.substr(dash + 1))) {
    return {};
  }
  return name.substr(1, marker - 1);
}

}  // namespace

std::string AtomicTemporaryName(std::string_view name, std::uint64_t process_id, unsigned counter) {
  std::string temporary = ".";
  temporary.append(name).append(kMarker);
  // For example, name "data", process 12 and counter 3 give ".data.tmp12-3".
  return temporary + std::to_string(process_id) + "-" + std::to_string(counter);
}

bool IsAtomicTemporaryName(std::string_view name) { return !TargetOf(name).empty(); }

bool IsAtomicTemporaryOf(std::string_view name, std::string_view target) {
  // An empty target is refused because TargetOf returns an empty view for every name that is not a
  // temporary, which would otherwise match it.
  return !target.empty() && TargetOf(name) == target;
}

}  // namespace qel::platform
