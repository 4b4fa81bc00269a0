#include "engine/file_names.h"

#include <algorithm>

#include "utils/text_utils.h"

namespace qel {
namespace {

constexpr std::string_view kServerIniPrefix = "temp";
constexpr std::string_view kServerIniSuffix = ".ini";
constexpr std::size_t kMostDigits = 5;

std::size_t NameStart(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? 0 : slash + 1;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasDrivePrefix(std::string_view name) {
  return name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':';
}

// Names are compared ignoring case, as the program resolves them.
bool IsServerIniScratchName(std::string_view mixed_case) {
  const std::string lower = ToLowerAscii(mixed_case);
  const std::string_view name = lower;
  if (!name.starts_with(kServerIniPrefix) || !name.ends_with(kServerIniSuffix)) return false;
  const std::string_view digits =
      name.substr(kServerIniPrefix.size(), name.size() - kServerIniPrefix.size() - kServerIniSuffix.size());
  return !digits.empty() && digits.size() <= kMostDigits &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string ProgramFolderOf(std::string_view program_file) {
  return std::string(program_file.substr(0, NameStart(program_file)));
}

std::string FileNameOf(std::string_view path) { return std::string(path.substr(NameStart(path))); }

std::string ProgNameOf(std::string_view program_file) {
  const std::string_view name = program_file.substr(NameStart(program_file));
  return std::string(name.substr(0, name.find('.')));
}

bool IsAbsolutePath(std::string_view path) {
  const auto is_separator = [](char c) { return c == '/' || c == '\\'; };
  if (!path.empty() && is_separator(path.front())) return true;
  return HasDrivePrefix(path) && path.size() > 2 && is_separator(path[2]);
}

std::string ServerIniScratchName(int number) {
  return std::string(kServerIniPrefix) + std::to_string(number) + std::string(kServerIniSuffix);
}

std::string ServerIniSignatureScratchName(std::string_view server_ini_scratch) {
  return std::string(server_ini_scratch) + ".sig";
}

bool IsScratchFileName(std::string_view name) {
  if (EqualsIgnoreCase(name, kDownloadScratchName) || IsServerIniScratchName(name)) return true;
  constexpr std::string_view kSignatureSuffix = ".sig";
  return name.size() > kSignatureSuffix.size() &&
         EqualsIgnoreCase(name.substr(name.size() - kSignatureSuffix.size()), kSignatureSuffix) &&
         IsServerIniScratchName(name.substr(0, name.size() - kSignatureSuffix.size()));
}

std::string ScratchJournalName(std::string_view prog_name) { return std::string(prog_name) + ".scratch"; }

std::string DefaultUpdateServerPath(std::string_view host) {
  return "https://" + std::string(host) + "/updates/VantrellExpress/";
}

std::string ApplyServerScheme(std::string_view path, bool https_installed) {
  const std::string lower = ToLowerAscii(path);
  return https_installed ? ReplaceAll(lower, "http://", "https://") : ReplaceAll(lower, "https://", "http://");
}

}  // namespace qel
