#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qel::platform {

// The name of the temporary file that an atomic write of the file `name`
// fills before it takes the file's place: hidden, with the writer's process
// id and a counter, so that writers never share one (".<name>.tmp<pid>-<n>").
std::string AtomicTemporaryName(std::string_view name, std::uint64_t process_id, unsigned counter);

// True for a name of that form for any file, process and counter.
bool IsAtomicTemporaryName(std::string_view name);

// True for a temporary of the file `target` (its name, compared exactly).
bool IsAtomicTemporaryOf(std::string_view name, std::string_view target);

}  // namespace qel::platform
