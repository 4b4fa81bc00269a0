#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/processes.h"
#include "platform/system_info.h"

namespace qel {

// Starts the program of `command_line` (program path first; a path with blanks
// must arrive quoted) and waits until it ends, polling about every 30 ms.
// Returns its exit code unchanged. With `timeout_ms` > 0 the elapsed time is
// measured on the local clock from before the start (as an absolute
// difference, so a clock set back counts too); once it exceeds `timeout_ms`
// the child is terminated, even when it ended in that same cycle.
// Raises qel::Exception:
//   - the start fails: "A problem occurred when trying to run " + command_line
//     + "\r" + "The exception was: " + the system's "code: description";
//   - the time-out passes: command_line + " exceeded timeout setting and has
//     been closed."
// Blocks the calling thread; no child is left running or unreaped on any path.
std::int32_t RunProcess(platform::Processes& processes, platform::Clock& clock,
                        const std::string& command_line, int timeout_ms);
// As RunProcess, for the program that `image` holds (Processes::StartPinned):
// `command_line` names it to itself and gives its arguments.
std::int32_t RunPinnedProcess(platform::Processes& processes, platform::Clock& clock, platform::PinnedFile& image,
                              const std::string& command_line, int timeout_ms);

// True when the system runs programs under elevation prompts: a major version
// of 6 or more and the machine policy "EnableLUA" equal to 1. A version of 5
// or lower gives false without reading the policy; a policy key that cannot
// be opened gives false. The policy store's error for a missing or non-integer
// value passes through.
bool IsUACEnabled(platform::SystemInfo& system);

}  // namespace qel
