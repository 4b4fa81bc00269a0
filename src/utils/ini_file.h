#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/name_value_list.h"

namespace qel {

namespace platform {
class Files;
}

// An INI file read and written in place, the way the system's profile
// functions treat one: sections ("[Name]") and keys are found ignoring case;
// blanks around keys and values are dropped and a value enclosed in matching
// quotes loses them; lines starting with ";" are comments.
//
// Nothing is cached: every read takes what the file holds at that moment
// (other programs may change it) and every write goes to the file at once,
// replacing it atomically. A write keeps every other line, section and
// comment as it was; a missing key is added at the end of its section, a
// missing section at the end of the file, a missing file is created. The
// file's encoding (byte-order mark) is kept.
//
// `files` must outlive the object.
class IniFile {
 public:
  IniFile(platform::Files& files, std::string path);

  const std::string& FileName() const { return path_; }

  // Reads never raise: a missing or unreadable file, section or key gives
  // `default_value`.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view default_value);
  // The value read by ParseWholeNumber; one that does not read gives
  // `default_value`.
  int ReadInteger(std::string_view section, std::string_view key, int default_value);
  // Missing or not a number: `default_value`; "0" is false, any other
  // number true.
  bool ReadBool(std::string_view section, std::string_view key, bool default_value);

  // Raises qel::Exception when the file exists but cannot be read, when
  // `section` stands in it more than once, or when a key stands twice in
  // that section: the reads above take the first only, so a setting in the
  // second place would be ignored without a word. A missing file passes.
  void RequireUnambiguousSection(std::string_view section);

  // Writes raise qel::Exception when the file exists but cannot be read,
  // when it cannot be written (the old file stays intact), or when a
  // section, key or value holds a line break (it would change other
  // entries of the file).
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // The same as WriteString for each (key, value) in order, with the file
  // read once and replaced once.
  void WriteStrings(std::string_view section, const std::vector<std::pair<std::string, std::string>>& entries);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  // Written as "1" or "0".
  void WriteBool(std::string_view section, std::string_view key, bool value);

 private:
  NameValueList LoadForRead();
  static void SetKey(NameValueList& lines, std::string_view section, std::string_view key, std::string_view value);

  platform::Files& files_;
  std::string path_;
};

}  // namespace qel
