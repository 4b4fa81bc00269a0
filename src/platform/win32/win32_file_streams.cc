/*
 * Implements the file streams over a Win32 handle. Writing and reading loop over the system calls
 * in chunks of at most kMostPerCall bytes, since one call takes a DWORD count and may move fewer
 * bytes than asked.
 */
#include "platform/win32/win32_file_streams.h"

#include <algorithm>

#include "platform/error.h"
#include "platform/win32/win32_error.h"

namespace qel::platform {
namespace {

// The most one call of ReadFile or WriteFile moves.
constexpr std::size_t kMostPerCall = 1 << 30;

}  // namespace

DWORD WriteAll(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    const auto chunk = static_cast<DWORD>(std::min(data.size(), kMostPerCall));
    DWORD written = 0;
    if (!::WriteFile(file, data.data(), chunk, &written, nullptr)) return ::GetLastError();
    // A short write is not an error: the loop goes on with the rest until all is written or a call
    // fails.
    data.remove_prefix(written);
  }
  return 0;
}

void Win32OutputFile::Write(std::string_view bytes) {
  if (!file_.Valid()) throw Exception("Cannot write " + path_ + ": the file is closed");
  if (const DWORD error = WriteAll(file_.Get(), bytes)) ThrowSystemError("Cannot write", path_, error);
}

void Win32OutputFile::Close() {
  if (!file_.Close()) ThrowSystemError("Cannot write", path_, ::GetLastError());
}

std::uint64_t Win32InputFile::Size() {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file_.Get(), &size)) ThrowSystemError("Cannot read", path_, ::GetLastError());
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::string Win32InputFile::ReadAt(std::uint64_t offset, std::size_t length) {
  std::string out(length, '\0');
  std::size_t done = 0;
  while (done < length) {
    const std::uint64_t at = offset + done;
    OVERLAPPED position{};
    // Each read carries its own offset, split into low and high 32 bits, so it starts at offset +
    // done whatever earlier calls did.
    position.Offset = static_cast<DWORD>(at);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    const auto chunk = static_cast<DWORD>(std::min(length - done, kMostPerCall));
    DWORD got = 0;
    if (!::ReadFile(file_.Get(), out.data() + done, chunk, &got, &position)) {
      const DWORD error = ::GetLastError();
      // Past the end a read gives this error or zero bytes; both end the loop, and the string is
      // cut to what was read.
      if (error == ERROR_HANDLE_EOF) break;
      ThrowSystemError("Cannot read", path_, error);
    }
    if (got == 0) break;
    done += got;
  }
  out.resize(done);
  return out;
}

}  // namespace qel::platform
