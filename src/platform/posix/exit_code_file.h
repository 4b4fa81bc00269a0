#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel::platform {

// The environment variable that names a waited child's exit-code file.
inline constexpr char kExitCodeFileVariable[] = "QEL_EXIT_CODE_FILE";

// The file through which a waited child reports an exit code wider than
// the 8 bits of a POSIX exit status (installers answer 260 to 65999 on
// success). Each one is a fresh empty file in a folder of its own, readable
// only by this user, under the system's temporary folder; destruction
// removes both.
class ExitCodeFile {
 public:
  // Raises qel::Exception "<errno>: <description>" when the folder or the
  // file cannot be made.
  ExitCodeFile();
  ~ExitCodeFile();
  ExitCodeFile(const ExitCodeFile&) = delete;
  ExitCodeFile& operator=(const ExitCodeFile&) = delete;

  const std::string& path() const { return path_; }

  // The integer that the child left in the file; nullopt when the file is
  // empty, gone, too long, or holds anything but one decimal integer, and
  // when something else has taken its place (a FIFO, a device, a folder, a
  // symbolic link even to a good file). Never blocks: nothing but a regular
  // file is read.
  std::optional<std::int32_t> Read() const;

 private:
  std::string folder_;
  std::string path_;
};

// `text` as one decimal integer that fits 32 bits, with an optional sign;
// blanks, tabs and line ends around it are allowed. nullopt otherwise.
std::optional<std::int32_t> ParseExitCodeText(std::string_view text);

}  // namespace qel::platform
