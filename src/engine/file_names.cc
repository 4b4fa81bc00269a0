/*
 * Splits program paths into folder, file name and program name, tests whether a path is absolute,
 * and builds or rewrites the update server's address. Slash and backslash both separate path
 * parts.
 */
#include "engine/file_names.h"

#include "utils/text_utils.h"

namespace qel {
namespace {

// Index just past the last separator, or 0 when there is none, so that the whole path is then the
// name.
std::size_t NameStart(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? 0 : slash + 1;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasDrivePrefix(std::string_view name) {
  return name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':';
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

// A path is absolute when it starts with a separator, or with a drive followed by a separator as
// in "C:\x". A bare "C:x" is not absolute.
bool IsAbsolutePath(std::string_view path) {
  const auto is_separator = [](char c) { return c == '/' || c == '\\'; };
  if (!path.empty() && is_separator(path.front())) return true;
  return HasDrivePrefix(path) && path.size() > 2 && is_separator(path[2]);
}

std::string DefaultUpdateServerPath(std::string_view host) {
  return "https://" + std::string(host) + "/updates/VantrellExpress/";
}

// The whole path is lowercased, not just its scheme.
std::string ApplyServerScheme(std::string_view path, bool https_installed) {
  const std::string lower = ToLowerAscii(path);
  return https_installed ? ReplaceAll(lower, "http://", "https://") : ReplaceAll(lower, "https://", "http://");
}

}  // namespace qel
