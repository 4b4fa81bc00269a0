#pragma once

#include <string_view>

namespace qel {

// Whether a listed file runs, for an entry whose EXECUTE is not "NEVER".
struct RunDecision {
  bool run = false;
  // The local INI remembers a successful run of a run-once file: the loop
  // logs " already ran.".
  bool already_ran = false;
  // The decision looked at the local INI (neither cfvRunNow nor cfvBlocked
  // settled it); the loop then lets pending UI events through.
  bool consulted_local_ini = false;
};

// Decides from the comparison flags, the local INI's FILEnRAN value and the
// entry's EXECUTE value (both compared exactly):
// cfvRunNow runs, cfvBlocked does not; otherwise a RAN of "FALSE" or empty
// runs, and any other RAN runs only when EXECUTE is "ALWAYS"; cfvDoNotRun
// vetoes both of these.
RunDecision DecideRun(int flags, std::string_view ran, std::string_view execute);

}  // namespace qel
