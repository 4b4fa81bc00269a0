#include "tools/vtx_sign/configuration_entries.h"

#include <optional>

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

std::string EntryFileName(const NameValueList& configuration, int entry) {
  const std::string key = NameKey(entry);
  const std::string name = TrimControl(configuration.Values(key));
  if (name.empty()) throw Exception("has no " + key);
  if (!IsSafeServerFileName(name)) throw Exception("has a " + key + " that is not a bare file name: " + name);
  return name;
}

std::vector<std::string> ListedFileNames(const NameValueList& configuration) {
  std::vector<std::string> names;
  const int count = FileCount(configuration);
  for (int n = 0; n < count; ++n) names.push_back(EntryFileName(configuration, n));
  return names;
}

}  // namespace qel::vtx_sign
