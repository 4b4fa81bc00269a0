#pragma once

#include <set>
#include <string>

namespace qel {

namespace platform {
class Files;
}

// The names of the scratch files that runs made in the program folder, kept
// in a file beside them, one name a line. A run records a name before it
// makes the file, so that the clean-up of a later run removes only files
// the program made: a file of such a name that a user or an update put
// there stays. Only the holder of the folder's lock may use it.
//
// `files` must outlive the object.
class ScratchJournal {
 public:
  // `folder` ends with "/"; the journal is `folder` + `journal_name`.
  ScratchJournal(platform::Files& files, std::string folder, std::string journal_name);
  ScratchJournal(const ScratchJournal&) = delete;
  ScratchJournal& operator=(const ScratchJournal&) = delete;

  // Records the scratch file `name` (a name in the folder) before it is
  // made; a name this object recorded before is not written again. Raises
  // qel::Exception when the journal cannot be written: the file must then
  // not be made.
  void Record(const std::string& name);

  // Deletes every recorded scratch file that exists, then the journal.
  // Never raises: a journal that cannot be read deletes nothing, and the
  // names of files that could not be deleted stay recorded.
  void RemoveRecorded();

 private:
  platform::Files& files_;
  std::string folder_;
  std::string path_;
  std::set<std::string> recorded_;
};

}  // namespace qel
