#include "tools/vtx_sign/configuration_entries.h"

#include <optional>

#include "engine/entry_names.h"
#include "engine/file_names.h"
#include "utils/text_utils.h"
#include "utils/whole_number.h"

namespace qel::vtx_sign {

int FileCount(const NameValueList& configuration) {
  const std::string text = configuration.Values("FILECOUNT");
  if (text.empty()) throw Exception("has no FILECOUNT");
  const std::optional<std::int32_t> count = ParseWholeNumber(text);
  if (!count) throw Exception("has a FILECOUNT that is not a whole number: " + text);
  return *count;
}

std::string NameKey(int entry) { return "FILE" + std::to_string(entry) + "NAME"; }

std::string ConfigurationNameOf(const std::string& path) {
  constexpr std::string_view kExtension = ".ini";
  std::string name = FileNameOf(path);
  if (name.size() > kExtension.size() && EqualsIgnoreCase(std::string_view(name).substr(name.size() - kExtension.size()), kExtension)) {
    name.resize(name.size() - kExtension.size());
  }
  return name;
}

std::vector<std::string> ProgramStateFileNames(const std::string& configuration_name) {
  return OwnStateFileNames(kProgramName, configuration_name);
}

std::string EntryFileName(const NameValueList& configuration, int entry,
                          const std::vector<std::string>& own_state_files) {
  const std::string key = NameKey(entry);
  const std::string name = TrimControl(configuration.Values(key));
  if (name.empty()) throw Exception("has no " + key);
  if (!IsPermittedEntryName(name, own_state_files)) {
    throw Exception("has a " + key + " that the program refuses as unsafe: " + name);
  }
  return name;
}

std::vector<std::string> ListedFileNames(const NameValueList& configuration, const std::string& configuration_name) {
  const std::vector<std::string> own_state_files = ProgramStateFileNames(configuration_name);
  std::vector<std::string> names;
  const int count = FileCount(configuration);
  for (int n = 0; n < count; ++n) names.push_back(EntryFileName(configuration, n, own_state_files));
  return names;
}

}  // namespace qel::vtx_sign
