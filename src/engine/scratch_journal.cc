#include "engine/scratch_journal.h"

#include <vector>

#include "configuration/program_files.h"
#include "platform/error.h"
#include "platform/files.h"
#include "utils/text_utils.h"

namespace qel {

ScratchJournal::ScratchJournal(platform::Files& files, std::string folder, std::string journal_name)
    : files_(files), folder_(std::move(folder)), path_(folder_ + journal_name) {}

void ScratchJournal::Record(const std::string& name) {
  if (recorded_.count(name) > 0) return;
  files_.Append(path_, name + "\r\n");
  recorded_.insert(name);
}

void ScratchJournal::RemoveRecorded() {
  std::vector<std::string> names;
  try {
    if (!files_.FileExists(path_)) return;
    names = SplitLines(files_.ReadAll(path_));
  } catch (const Exception&) {
    return;
  }
  std::string kept;
  for (const std::string& name : names) {
    // Only a scratch file's name: the journal never leads a deletion
    // anywhere else.
    if (!configuration::IsScratchFileName(name)) continue;
    const std::string path = folder_ + name;
    if (files_.FileExists(path) && !files_.Delete(path)) kept += name + "\r\n";
  }
  try {
    if (kept.empty()) {
      files_.Delete(path_);
    } else {
      files_.WriteAtomically(path_, kept);
    }
  } catch (const Exception&) {
    // The journal stays as it was: the next run tries again.
  }
  recorded_.clear();
}

}  // namespace qel
