/*
 * Reads and writes whole files in binary mode, so line endings such as CRLF pass through
 * unchanged.
 */
#include "testing/files/whole_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace qel::files {

namespace fs = std::filesystem;

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteTextFile(const std::string& path, const std::string& text) {
  std::error_code error;
  // A failure to create the folders is not raised here; it shows up as the write failing below.
  fs::create_directories(fs::path(path).parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw std::runtime_error("Cannot write " + path);
}

}  // namespace qel::files
