/*
 * Sets the rollout percentage of one file listed in a configuration and rewrites that
 * configuration in place. Stage first checks the percent. It reads the file's bytes once and
 * parses them twice: as editable lines, and as a name-value list that is used to find the entry by
 * file name. It then writes the rollout key next to that entry's NAME line, replaces the file
 * atomically and reports the new value.
 */
#include <cstddef>
#include <optional>
#include <vector>

#include "configuration/entries.h"
#include "configuration/rollout.h"
#include "platform/error.h"
#include "tools/vtx_sign/commands.h"
#include "tools/vtx_sign/configuration_entries.h"
#include "tools/vtx_sign/ini_lines.h"
#include "tools/vtx_sign/tool_files.h"
#include "utils/text_utils.h"

namespace qel::vtx_sign {
namespace {

// The number of the listed entry named `name` (letter case ignored, as the
// program finds its files); raises when none is.
int EntryNamed(const std::vector<std::string>& names, const std::string& name) {
  // Returns the position of the first match, so a name listed twice resolves to its earlier entry.
  for (std::size_t n = 0; n < names.size(); ++n) {
    if (EqualsIgnoreCase(names[n], name)) return static_cast<int>(n);
  }
  throw Exception("lists no file named " + name);
}

}  // namespace

void Stage(const std::string& configuration_path, const std::string& file_name, const std::string& percent,
           std::ostream& out) {
  // An empty optional means the text is not a whole number from 0 to 100.
  const std::optional<int> share = configuration::ParseRolloutPercent(percent);
  if (!share) throw Exception("--rollout takes a whole number from 0 to 100, not \"" + percent + "\"");
  // Both parsed views come from these same bytes, so the entry number found in one is valid in the
  // other.
  const std::string bytes = ReadWholeFile(configuration_path);
  IniLines lines = ReadConfiguration(configuration_path, [&] { return IniLines(bytes); });
  NameValueList configuration;
  configuration.SetText(bytes);
  const int n = ReadConfiguration(configuration_path, [&] {
    return EntryNamed(ListedFileNames(configuration, ConfigurationNameOf(configuration_path)), file_name);
  });
  // The rollout line goes right after the entry's NAME line, so the entry's keys stay together.
  const auto name_line = static_cast<std::size_t>(lines.IndexOfName(configuration::EntryKey(n, "NAME")));
  const std::string key = configuration::RolloutKey(n);
  // Replaces an existing rollout value, or adds one after the NAME line when there is none.
  lines.SetOrInsertAfter(name_line, key, std::to_string(*share));
  ReplaceFileAtomically(configuration_path, lines.Bytes());
  out << file_name << ": " << key << "=" << *share << "\n"
      << "Updated " << configuration_path << "; for signed updates, raise MANIFESTVERSION and sign it again.\n";
}

}  // namespace qel::vtx_sign
