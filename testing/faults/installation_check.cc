/*
 * Judges an installation folder after runs: Inspect snapshots it again, compares that with the
 * snapshot taken before, and files each changed path as lost, left behind or altered. State files
 * are skipped, and so is any path whose new state equals the complete offered copy for it. The
 * local INI, itself a state file, is then judged apart against the text it held before.
 */
#include "testing/faults/installation_check.h"

#include <algorithm>

#include "testing/files/whole_file.h"
#include "utils/text_utils.h"

namespace qel::faults {

namespace {

bool IsStateFile(const InstallationCheck& check, const std::string& path) {
  return std::find(check.state_files.begin(), check.state_files.end(), path) != check.state_files.end();
}

// A local INI is sound when it is whole (a save ends every line) and still
// holds the lines the run had no reason to drop.
void JudgeLocalIni(const InstallationCheck& check, const std::string& before, Damage& damage) {
  const std::string after = files::ReadWholeFile(check.root + "/" + check.local_ini);
  // An untouched INI counts as sound whatever its last line, so only a rewrite can be found cut
  // short.
  if (after == before) return;
  const std::vector<std::string> lines = SplitLines(after);
  const bool whole = after.ends_with("\r\n") && std::find(lines.begin(), lines.end(), "CONSOLE=") != lines.end();
  if (!whole) damage.corrupted.push_back("the local INI was cut short");
}

}  // namespace

Damage Inspect(const InstallationCheck& check, const files::FileSnapshot& before, const std::string& local_ini_before) {
  Damage damage;
  const files::FileSnapshot after = files::TakeSnapshot(check.root);
  for (const files::FileChange& change : files::Compare(before, after)) {
    if (IsStateFile(check, change.path)) continue;
    const auto offered = check.complete.find(change.path);
    // A new, changed or replaced file whose size, digest and version all equal the offered copy's
    // is a finished update, not damage.
    const bool complete_copy = change.after != nullptr && offered != check.complete.end() && offered->second == *change.after;
    if (complete_copy) continue;
    if (change.after == nullptr) {
      damage.corrupted.push_back(change.path + " was lost");
    } else if (change.before == nullptr) {
      damage.stray.push_back(change.path + " was left behind");
    } else {
      damage.corrupted.push_back(change.path + " is neither as it was nor a complete offered copy");
    }
  }
  JudgeLocalIni(check, local_ini_before, damage);
  return damage;
}

}  // namespace qel::faults
