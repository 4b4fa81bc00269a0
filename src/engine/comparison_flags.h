#pragma once

namespace qel {

// Flags of the result of CompareFileVersions, read bit by bit by the file
// loop.
inline constexpr int cfvNoNewer = 1;    // nothing newer on the server
inline constexpr int cfvDownload = 2;   // download the file
inline constexpr int cfvRunNow = 4;     // run whatever the local INI remembers
inline constexpr int cfvDoNotRun = 8;   // do not run in the run-once and ALWAYS cases
inline constexpr int cfvBlocked = 32;   // do not run, and skip the local INI test

}  // namespace qel
