/*
 * Splits a program's path at its last "/" or "\": the folder keeps everything up to and including
 * that separator, and the program name is the file name up to its first ".".
 */
#include "engine/program_names.h"

namespace qel {
namespace {

std::size_t NameStart(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

std::string ProgramFolderOf(std::string_view program_file) {
  return std::string(program_file.substr(0, NameStart(program_file)));
}

std::string ProgNameOf(std::string_view program_file) {
  const std::string_view name = program_file.substr(NameStart(program_file));
  return std::string(name.substr(0, name.find('.')));
}

}  // namespace qel
