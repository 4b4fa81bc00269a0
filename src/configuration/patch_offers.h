#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "configuration/signed_rules.h"
#include "utils/name_value_list.h"

namespace qel::configuration {

// The binary patches an entry may offer from earlier versions of its file.
// Entry n counts them in FILE<n>PATCHCOUNT; patch k is told by
// FILE<n>PATCH<k>FROM (the SHA-256 of the earlier file it applies to),
// FILE<n>PATCH<k>NAME (its file name on the server), FILE<n>PATCH<k>SHA256
// and FILE<n>PATCH<k>SIZE (the patch file's own digest and size). A
// program or tool that does not know these keys reads the entry as before.
std::string PatchCountKey(int entry);                          // "FILE<n>PATCHCOUNT"
std::string PatchKey(int entry, int patch, const char* what);  // "FILE<n>PATCH<k><what>"

struct PatchOffer {
  // FILE<n>PATCH<k>FROM in lower case.
  std::string from_sha256;
  // FILE<n>PATCH<k>NAME without the blanks and control characters around it.
  std::string name;
  // The patch file's own digest and size.
  ExpectedFile patch;
};

// The usable offers in the order of k, and one line for each offer left
// out (or for a PATCHCOUNT that does not read) saying why. An entry
// without FILE<n>PATCHCOUNT offers none and has no problem. A name is
// usable under the rule of the entries' own names (IsPermittedEntryName
// with `own_state_files`); digests are 64 hexadecimal digits in either
// case, sizes decimal digits. A PATCHCOUNT above the configuration's
// number of lines cannot be true and is refused whole.
struct PatchOffers {
  std::vector<PatchOffer> offers;
  std::vector<std::string> problems;
};
PatchOffers ReadPatchOffers(const NameValueList& configuration, int entry,
                            const std::vector<std::string>& own_state_files);

// A patch is one zstd frame compressed with the earlier file as its prefix
// (`zstd --patch-from`), and its window is at most 2^PatchWindowLog of the
// two files' sizes: the smallest power of two above the larger file, the
// window `zstd --patch-from` uses, within zstd's bounds (2^10 to 2^31).
// The program refuses a patch with a larger window, so that applying one
// holds no more than the earlier file and one such window of the new one.
int PatchWindowLog(std::uint64_t earlier_size, std::uint64_t new_size);

}  // namespace qel::configuration
