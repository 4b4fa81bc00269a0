#include "platform/posix/exit_code_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "platform/error.h"
#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"

namespace qel::platform {
namespace {

// An exit code needs a few characters; anything longer is not one.
constexpr std::size_t kMaxFileBytes = 64;

std::string MakePrivateFolder() {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) base = "/tmp";
  std::string pattern = (base / "qel-exit-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw SystemError(errno);
  return pattern;
}

// The bytes of the regular file at `path` when it holds at most
// kMaxFileBytes; nullopt for anything else. The child may have put something
// else in the file's place: opened without blocking and without following a
// link, a FIFO or a device cannot hold the run up and a link cannot make it
// read another file; only a regular file is read at all.
std::optional<std::string> ReadSmallRegularFile(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd.Valid()) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > static_cast<off_t>(kMaxFileBytes)) {
    return std::nullopt;
  }
  // One byte more than allowed, to see a file that grew since fstat.
  std::array<char, kMaxFileBytes + 1> buffer{};
  std::size_t size = 0;
  while (size < buffer.size()) {
    const ssize_t got = ::read(fd.Get(), buffer.data() + size, buffer.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  if (size > kMaxFileBytes) return std::nullopt;
  return std::string(buffer.data(), size);
}

}  // namespace

ExitCodeFile::ExitCodeFile() : folder_(MakePrivateFolder()), path_(folder_ + "/exit-code") {
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int code = errno;
    ::rmdir(folder_.c_str());
    throw SystemError(code);
  }
  ::close(fd);
}

ExitCodeFile::~ExitCodeFile() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::optional<std::int32_t> ExitCodeFile::Read() const {
  const std::optional<std::string> text = ReadSmallRegularFile(path_);
  if (!text) return std::nullopt;
  return ParseExitCodeText(*text);
}

std::optional<std::int32_t> ParseExitCodeText(std::string_view text) {
  constexpr std::string_view kAround = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kAround);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(kAround) - first + 1);
  const std::string_view digits = text.substr(text.front() == '+' || text.front() == '-' ? 1 : 0);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  if (text.front() == '+') text.remove_prefix(1);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace qel::platform
