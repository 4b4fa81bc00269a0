// The INI loader on a fuzzed file: the list's save and load give back the
// same lines in the same encoding; reads never raise; a write of one key
// reads back as written and leaves every other key's value as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/fakes/fake_files.h"
#include "utils/ini_file.h"
#include "utils/name_value_list.h"
#include "utils/text_utils.h"

namespace {

constexpr const char* kPath = "/program/updater_Local.ini";
constexpr std::size_t kMaxProbes = 4;
constexpr std::string_view kWritten = "written value";

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Section and key pairs as a reader of the file sees them, plus a key of a
// section the file lacks, so that a write also appends.
std::vector<std::pair<std::string, std::string>> Probes(const std::vector<std::string>& lines) {
  std::vector<std::pair<std::string, std::string>> probes;
  std::optional<std::string> section;
  for (const std::string& line : lines) {
    if (probes.size() == kMaxProbes) break;
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.starts_with('[') && trimmed.find(']') != std::string_view::npos) {
      section = std::string(TrimBlanks(trimmed.substr(1, trimmed.find(']') - 1)));
      continue;
    }
    const std::size_t equals = trimmed.find('=');
    if (section && equals != std::string_view::npos && !trimmed.starts_with(';')) {
      probes.emplace_back(*section, std::string(TrimBlanks(trimmed.substr(0, equals))));
    }
  }
  probes.emplace_back("Fuzz Missing Section", "Key");
  return probes;
}

std::vector<std::string> ReadAll(qel::IniFile& ini, const std::vector<std::pair<std::string, std::string>>& probes) {
  std::vector<std::string> values;
  for (const auto& [section, key] : probes) values.push_back(ini.ReadString(section, key, "<default>"));
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  qel::testing::FakeFiles files;
  files.AddDirectory("/program");

  qel::NameValueList list;
  list.SetText(bytes);
  list.SaveToFile(files, kPath);
  qel::NameValueList reloaded;
  reloaded.LoadFromFile(files, kPath);
  if (reloaded.Lines() != list.Lines() || reloaded.Encoding() != list.Encoding()) std::abort();

  const auto probes = Probes(list.Lines());
  qel::IniFile ini(files, kPath);
  const std::vector<std::string> before = ReadAll(ini, probes);
  ini.ReadInteger(probes.front().first, probes.front().second, -1);
  ini.ReadBool(probes.front().first, probes.front().second, true);
  const std::size_t written = size % probes.size();
  ini.WriteString(probes[written].first, probes[written].second, kWritten);
  const std::vector<std::string> after = ReadAll(ini, probes);
  for (std::size_t i = 0; i < probes.size(); ++i) {
    // Sections and keys are found ignoring case: two probes may name one entry.
    const bool same_key = qel::EqualsIgnoreCase(probes[i].first, probes[written].first) &&
                          qel::EqualsIgnoreCase(probes[i].second, probes[written].second);
    if (same_key ? after[i] != kWritten : after[i] != before[i]) std::abort();
  }
  return 0;
}
