/*
 * Turns the comparison flags and two INI values into a run decision. For example, RAN "TRUE" with
 * EXECUTE "ALWAYS" runs unless cfvDoNotRun is set; with any other EXECUTE it sets already_ran and
 * does not run.
 */
#include "engine/run_decision.h"

#include "engine/comparison_flags.h"

namespace qel {

RunDecision DecideRun(int flags, std::string_view ran, std::string_view execute) {
  RunDecision decision;
  // cfvRunNow is checked first, so it wins even over cfvBlocked.
  if ((flags & cfvRunNow) != 0) {
    decision.run = true;
    return decision;
  }
  if ((flags & cfvBlocked) != 0) return decision;
  decision.consulted_local_ini = true;
  const bool always = execute == "ALWAYS";
  const bool may_run = (flags & cfvDoNotRun) == 0;
  decision.already_ran = ran == "TRUE" && !always;
  decision.run = (ran == "FALSE" || ran.empty()) ? may_run : always && may_run;
  return decision;
}

}  // namespace qel
