#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

namespace platform {
class InputFile;
class OutputFile;
}  // namespace platform

// Binary patches: a zstd frame compressed with an earlier file as its
// prefix (`zstd --patch-from`), which makes the new file from the earlier
// one.

// Writes to `result` the file that the one zstd frame in `patch` makes
// from `reference` (the earlier file's bytes), expected to be
// `result_size` bytes long. The decoder refuses a frame whose window is
// above configuration::PatchWindowLog(reference.size(), result_size), so a patch cannot
// make it use more memory. Raises qel::Exception saying why when the patch
// is not such a frame: it does not decode (damaged, made from another
// file's prefix or with a larger window), it ends early, data follows the
// frame, or it makes more or fewer than `result_size` bytes (it stops
// writing at the first byte too many). What was written stays for the
// caller to remove.
void ApplyZstdPatch(std::string_view reference, platform::InputFile& patch, platform::OutputFile& result,
                    std::uint64_t result_size);

}  // namespace qel
