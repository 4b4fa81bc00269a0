/*
 * Reads a configuration's FILECOUNT and FILE<n>NAME entries through the program's own
 * configuration helpers, so the tool's checks match the program's. ListedFileNames ties these
 * together. It computes the program's state file names once, then checks each entry's name against
 * them in order.
 */
#include "tools/vtx_sign/configuration_entries.h"

#include <filesystem>
#include <optional>

#include "configuration/entries.h"
#include "configuration/entry_names.h"
#include "configuration/program_files.h"
#include "utils/text_utils.h"
#include "utils/whole_number.h"

namespace qel::vtx_sign {

int FileCount(const NameValueList& configuration) {
  const std::string text = configuration.Values("FILECOUNT");
  // An absent key reads as empty text, so a missing FILECOUNT and an empty one are refused alike.
  if (text.empty()) throw Exception("has no FILECOUNT");
  const std::optional<std::int32_t> count = ParseWholeNumber(text);
  if (!count) throw Exception("has a FILECOUNT that is not a whole number: " + text);
  return *count;
}

std::string ConfigurationNameOf(const std::string& path) {
  constexpr std::string_view kExtension = ".ini";
  std::string name = std::filesystem::path(path).filename().string();
  // The size check keeps a bare ".ini" unchanged, while "site/Main.INI" gives "Main".
  if (name.size() > kExtension.size() &&
      EqualsIgnoreCase(std::string_view(name).substr(name.size() - kExtension.size()), kExtension)) {
    name.resize(name.size() - kExtension.size());
  }
  return name;
}

std::vector<std::string> ProgramStateFileNames(const std::string& configuration_name) {
  return configuration::OwnStateFileNames(kProgramName, configuration_name);
}

std::string EntryFileName(const NameValueList& configuration, int entry,
                          const std::vector<std::string>& own_state_files) {
  const std::string key = configuration::EntryKey(entry, "NAME");
  const std::string name = configuration::ReadEntry(configuration, entry).name;
  if (name.empty()) throw Exception("has no " + key);
  if (!configuration::IsPermittedEntryName(name, own_state_files)) {
    throw Exception("has a " + key + " that the program refuses as unsafe: " + name);
  }
  return name;
}

std::vector<std::string> ListedFileNames(const NameValueList& configuration, const std::string& configuration_name) {
  const std::vector<std::string> own_state_files = ProgramStateFileNames(configuration_name);
  std::vector<std::string> names;
  const int count = FileCount(configuration);
  // A count of zero or less gives an empty list; the first refused name raises and ends the loop.
  for (int n = 0; n < count; ++n) names.push_back(EntryFileName(configuration, n, own_state_files));
  return names;
}

}  // namespace qel::vtx_sign
