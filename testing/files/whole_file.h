#pragma once

#include <string>

namespace qel::files {

// The content of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Writes `text` to `path`, replacing it; creates the parent folders.
// Raises std::runtime_error when it cannot.
void WriteTextFile(const std::string& path, const std::string& text);

}  // namespace qel::files
