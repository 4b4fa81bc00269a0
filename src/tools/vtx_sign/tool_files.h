#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qel::vtx_sign {

// The files the tool reads and writes. Failures raise qel::Exception naming
// the file and the system's reason. Names are taken exactly as given: unlike
// the program's Files, the tool never resolves a name ignoring case, since
// the update server will not either.

std::string ReadWholeFile(const std::string& path);

// Replaces (or creates) `path` with `bytes` through a temporary file beside
// it and a rename, so that a reader sees the old file or the new one, never
// a part. A replaced file keeps its permissions; a new one gets the usual
// ones (0666 less the umask).
void ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// Creates `path`, readable and writable by its owner only, with `bytes`.
// Never replaces or follows an existing file or link: it raises instead.
void CreatePrivateFile(const std::string& path, std::string_view bytes);

// A file's SHA-256 (lower-case hex) and size, read in blocks.
struct FileDigest {
  std::string sha256;
  std::uint64_t size = 0;
};
// Raises unless `path` is a regular file that can be read.
FileDigest DigestFile(const std::string& path);

}  // namespace qel::vtx_sign
