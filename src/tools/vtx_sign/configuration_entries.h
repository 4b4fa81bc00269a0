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

std::string NameKey(int entry);  // "FILE<n>NAME"

// FILE<n>NAME with blanks and control characters trimmed; raises when it is
// missing or not a bare file name of the update folder.
std::string EntryFileName(const NameValueList& configuration, int entry);

// The file names of entries 0 to FILECOUNT - 1.
std::vector<std::string> ListedFileNames(const NameValueList& configuration);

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
