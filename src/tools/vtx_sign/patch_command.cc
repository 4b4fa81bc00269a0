#include <zstd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "configuration/entries.h"
#include "configuration/entry_names.h"
#include "configuration/patch_offers.h"
#include "configuration/signed_rules.h"
#include "platform/error.h"
#include "signing/sha256.h"
#include "tools/vtx_sign/commands.h"
#include "tools/vtx_sign/configuration_entries.h"
#include "tools/vtx_sign/ini_lines.h"
#include "tools/vtx_sign/tool_files.h"
#include "utils/text_utils.h"
#include "utils/whole_number.h"

namespace qel::vtx_sign {
namespace {

// Smaller patches for more of the publisher's time: patches are made once
// and fetched by every installation.
constexpr int kPatchLevel = 19;

struct FreeEncoder {
  void operator()(ZSTD_CCtx* encoder) const { ZSTD_freeCCtx(encoder); }
};

void Check(std::size_t code, const std::string& name) {
  if (ZSTD_isError(code) != 0) throw Exception("cannot make a patch for " + name + ": " + ZSTD_getErrorName(code));
}

// The patch as `zstd --patch-from` makes it, with a checksum of the result,
// in the window the program allows (configuration::PatchWindowLog).
std::string MakePatch(const std::string& earlier, const std::string& now, const std::string& name) {
  const std::unique_ptr<ZSTD_CCtx, FreeEncoder> encoder(ZSTD_createCCtx());
  if (!encoder) throw Exception("cannot make a patch for " + name + ": no memory for the encoder");
  ZSTD_CCtx* e = encoder.get();
  Check(ZSTD_CCtx_setParameter(e, ZSTD_c_compressionLevel, kPatchLevel), name);
  Check(ZSTD_CCtx_setParameter(e, ZSTD_c_enableLongDistanceMatching, 1), name);
  Check(ZSTD_CCtx_setParameter(e, ZSTD_c_windowLog, configuration::PatchWindowLog(earlier.size(), now.size())), name);
  Check(ZSTD_CCtx_setParameter(e, ZSTD_c_checksumFlag, 1), name);
  Check(ZSTD_CCtx_refPrefix(e, earlier.data(), earlier.size()), name);
  std::string patch(ZSTD_compressBound(now.size()), '\0');
  const std::size_t size = ZSTD_compress2(e, patch.data(), patch.size(), now.data(), now.size());
  Check(size, name);
  patch.resize(size);
  return patch;
}

// A patch made and written, for the configuration's keys.
struct MadePatch {
  int entry = 0;
  std::string from;
  std::string name;
  std::string sha256;
  std::size_t size = 0;
};

// The patch of `name` from the file of that name in `earlier_folder`,
// written into `folder`; nullopt, after a line that says why, when there
// is none to make.
std::optional<MadePatch> MakeEntryPatch(int entry, const std::string& name, const std::string& folder,
                                        const std::string& earlier_folder, const std::vector<std::string>& state,
                                        std::ostream& out) {
  const std::string now = ReadWholeFile(folder + "/" + name);
  const std::string earlier_path = earlier_folder + "/" + name;
  if (!std::filesystem::is_regular_file(earlier_path)) {
    out << name << ": no earlier version in " << earlier_folder << "\n";
    return std::nullopt;
  }
  const std::string earlier = ReadWholeFile(earlier_path);
  if (earlier == now) {
    out << name << ": unchanged\n";
    return std::nullopt;
  }
  const std::string patch = MakePatch(earlier, now, name);
  if (patch.size() >= now.size()) {
    out << name << ": a patch would be no smaller than the file; none made\n";
    return std::nullopt;
  }
  MadePatch made{entry, signing::Sha256Hex(earlier), "", signing::Sha256Hex(patch), patch.size()};
  made.name = name + "." + made.from.substr(0, 16) + ".patch";
  if (!configuration::IsPermittedEntryName(made.name, state)) {
    throw Exception("cannot name the patch of " + name + " " + made.name + ": the program would refuse the name");
  }
  ReplaceFileAtomically(folder + "/" + made.name, patch);
  out << name << ": " << made.name << " (" << patch.size() << " bytes in place of " << now.size() << ")\n";
  return made;
}

// Puts the keys of `made` into `lines`: in place of an offer from the same
// earlier file, otherwise as a further offer.
void AddPatchKeys(IniLines& lines, const NameValueList& configuration, const MadePatch& made) {
  const int n = made.entry;
  const std::string count_text = configuration.Values(configuration::PatchCountKey(n));
  const std::optional<std::int32_t> count = count_text.empty() ? 0 : ParseWholeNumber(count_text);
  if (!count || *count < 0) throw Exception("has a " + configuration::PatchCountKey(n) + " that is not a count");
  int k = *count;
  for (int i = 0; i < *count; ++i) {
    if (ToLowerAscii(configuration.Values(configuration::PatchKey(n, i, "FROM"))) == made.from) k = i;
  }
  int anchor = lines.IndexOfName(configuration::SizeKey(n));
  if (anchor < 0) anchor = lines.IndexOfName(configuration::EntryKey(n, "NAME"));
  const auto after = static_cast<std::size_t>(anchor);
  // Each goes right after the anchor when missing, so the last set comes first.
  lines.SetOrInsertAfter(after, configuration::PatchKey(n, k, "SIZE"), std::to_string(made.size));
  lines.SetOrInsertAfter(after, configuration::PatchKey(n, k, "SHA256"), made.sha256);
  lines.SetOrInsertAfter(after, configuration::PatchKey(n, k, "NAME"), made.name);
  lines.SetOrInsertAfter(after, configuration::PatchKey(n, k, "FROM"), made.from);
  lines.SetOrInsertAfter(after, configuration::PatchCountKey(n), std::to_string(std::max(*count, k + 1)));
}

}  // namespace

void Patch(const std::string& configuration_path, const std::string& folder, const std::string& earlier_folder,
           std::ostream& out) {
  const std::string bytes = ReadWholeFile(configuration_path);
  IniLines lines = ReadConfiguration(configuration_path, [&] { return IniLines(bytes); });
  NameValueList configuration;
  configuration.SetText(bytes);
  const std::string configuration_name = ConfigurationNameOf(configuration_path);
  const std::vector<std::string> names =
      ReadConfiguration(configuration_path, [&] { return ListedFileNames(configuration, configuration_name); });
  const std::vector<std::string> state = ProgramStateFileNames(configuration_name);
  // Every patch is written before the configuration changes.
  std::vector<MadePatch> made;
  for (int n = 0; n < static_cast<int>(names.size()); ++n) {
    const std::string& name = names[static_cast<std::size_t>(n)];
    if (std::optional<MadePatch> patch = MakeEntryPatch(n, name, folder, earlier_folder, state, out)) {
      made.push_back(std::move(*patch));
    }
  }
  for (const MadePatch& patch : made) {
    ReadConfiguration(configuration_path, [&] {
      AddPatchKeys(lines, configuration, patch);
      return 0;
    });
  }
  ReplaceFileAtomically(configuration_path, lines.Bytes());
  out << "Updated " << configuration_path << " (" << made.size() << (made.size() == 1 ? " patch" : " patches")
      << ").\n";
}

}  // namespace qel::vtx_sign
