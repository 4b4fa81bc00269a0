#pragma once

#include <string>
#include <vector>

#include "platform/error.h"
#include "utils/name_value_list.h"

namespace qel::vtx_sign {

// The listed files of a server configuration, read as the program reads
// them, so that the tool refuses what the program would refuse. Failures
// raise qel::Exception with a message that reads after "the configuration
// file ".

// FILECOUNT; raises when it is missing or not a whole number.
int FileCount(const NameValueList& configuration);

// The name the program requests a configuration file by: its file name
// without the folder and without ".ini" (in any letter case).
std::string ConfigurationNameOf(const std::string& path);

// The program the configurations are for, and the names of its own files
// beside it when it fetches the configuration `configuration_name` (the
// file name without ".ini").
inline constexpr char kProgramName[] = "VantrellExpressUpdater";
std::vector<std::string> ProgramStateFileNames(const std::string& configuration_name);

// FILE<n>NAME with blanks and control characters trimmed; raises when it is
// missing or a name the program refuses (IsPermittedEntryName with
// `own_state_files`).
std::string EntryFileName(const NameValueList& configuration, int entry,
                          const std::vector<std::string>& own_state_files);

// The file names of entries 0 to FILECOUNT - 1 of the configuration
// `configuration_name`.
std::vector<std::string> ListedFileNames(const NameValueList& configuration, const std::string& configuration_name);

// Runs `read` on the configuration; a failure's message is put after "the
// configuration file <path> ".
template <typename Read>
auto ReadConfiguration(const std::string& path, Read read) {
  try {
    return read();
  } catch (Exception& error) {
    error.SetMessage("the configuration file " + path + " " + error.Message());
    throw;
  }
}

}  // namespace qel::vtx_sign
