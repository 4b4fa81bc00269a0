/*
 * Fills in each listed file's digest and size, and the configuration's name, by editing only the
 * affected lines of the configuration. The same bytes are parsed twice. NameValueList reads the
 * entries as the program does, while IniLines keeps every byte for writing back.
 */
#include <vector>

#include "configuration/entries.h"
#include "configuration/signed_rules.h"
#include "tools/vtx_sign/commands.h"
#include "tools/vtx_sign/configuration_entries.h"
#include "tools/vtx_sign/ini_lines.h"
#include "tools/vtx_sign/tool_files.h"

namespace qel::vtx_sign {

void Hash(const std::string& configuration_path, const std::string& folder, std::ostream& out) {
  // Read once, so both parses see the same bytes.
  const std::string bytes = ReadWholeFile(configuration_path);
  IniLines lines = ReadConfiguration(configuration_path, [&] { return IniLines(bytes); });
  NameValueList configuration;
  configuration.SetText(bytes);
  const std::string configuration_name = ConfigurationNameOf(configuration_path);
  const std::vector<std::string> names =
      ReadConfiguration(configuration_path, [&] { return ListedFileNames(configuration, configuration_name); });
  // Every file is read before the configuration changes.
  std::vector<FileDigest> digests;
  for (const std::string& name : names) digests.push_back(DigestFile(folder + "/" + name));

  for (int n = 0; n < static_cast<int>(names.size()); ++n) {
    // FILE<n>NAME's line is where a missing size or digest is inserted.
    const auto name_line = static_cast<std::size_t>(lines.IndexOfName(configuration::EntryKey(n, "NAME")));
    const FileDigest& digest = digests[static_cast<std::size_t>(n)];
    // Each goes right after the name when missing: the size first, so that
    // the digest ends up before it.
    lines.SetOrInsertAfter(name_line, configuration::SizeKey(n), std::to_string(digest.size));
    // When both were missing, the lines read FILE<n>NAME, then the digest, then the size.
    lines.SetOrInsertAfter(name_line, configuration::DigestKey(n), digest.sha256);
    out << names[static_cast<std::size_t>(n)] << ": " << configuration::DigestKey(n) << "=" << digest.sha256 << " "
        << configuration::SizeKey(n) << "=" << digest.size << "\n";
  }
  // The signature then covers which configuration this is.
  lines.SetOrInsertAfter(static_cast<std::size_t>(lines.IndexOfName("FILECOUNT")), configuration::kConfigurationNameKey,
                         configuration_name);
  out << configuration::kConfigurationNameKey << "=" << configuration_name << "\n";
  // Written only here, after every digest and edit, so a failure earlier leaves the file as it
  // was.
  ReplaceFileAtomically(configuration_path, lines.Bytes());
  out << "Updated " << configuration_path << " (" << names.size() << " files).\n";
}

}  // namespace qel::vtx_sign
