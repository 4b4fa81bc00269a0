#pragma once

#include <map>
#include <string>
#include <vector>

#include "testing/files/file_snapshot.h"

namespace qel::faults {

// What runs left in an installation that they should not have.
// One line per finding.
struct Damage {
  // Files lost, files that are neither as they were nor a complete copy of
  // what the server offers under their name, a local INI cut short.
  std::vector<std::string> corrupted;
  // Files that were not there before and are not a complete offered copy:
  // scratch files, partial downloads, staged installs.
  std::vector<std::string> stray;
};

// The judge of one installation folder.
struct InstallationCheck {
  std::string root;
  // Paths relative to `root` ("Updates/VantrellExpressUpdater.log") of the
  // program's own state files, which change on every run; the local INI
  // among them is judged on its own.
  std::vector<std::string> state_files;
  std::string local_ini;  // relative path
  // What a complete update may leave at a path: the offered copies.
  std::map<std::string, files::FileState> complete;
};

// Judges the folder against `before` and the local INI text it held.
Damage Inspect(const InstallationCheck& check, const files::FileSnapshot& before, const std::string& local_ini_before);

}  // namespace qel::faults
