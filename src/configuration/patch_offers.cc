/*
 * Reads the binary patches one server INI entry offers from earlier versions of its file.
 * ReadPatchOffers reads and bounds FILE<n>PATCHCOUNT, then calls ReadOffer for each k; each call
 * yields either a whole PatchOffer or one problem line, so one bad offer never drops the others.
 * PatchWindowLog gives the largest zstd window a patch may use, from the sizes of the earlier and
 * the new file.
 */
#include "configuration/patch_offers.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>

#include "configuration/entries.h"
#include "configuration/entry_names.h"
#include "configuration/signed_rules.h"
#include "utils/text_utils.h"
#include "utils/whole_number.h"

namespace qel::configuration {
namespace {

// Offer k of `entry`, or why it cannot be used.
std::optional<PatchOffer> ReadOffer(const NameValueList& configuration, int entry, int k,
                                    const std::vector<std::string>& own_state_files, std::string& problem) {
  // Reads one digest key of offer k and, when it is not 64 hexadecimal digits, writes the reason
  // into `problem` itself, so each caller only has to return nullopt.
  const auto digest = [&](const char* what) -> std::optional<std::string> {
    const std::string key = PatchKey(entry, k, what);
    std::optional<std::string> value = ParseSha256(configuration.Values(key));
    if (!value) problem = key + " is not 64 hexadecimal digits";
    return value;
  };
  PatchOffer offer;
  // The keys are read in a fixed order (FROM, NAME, SHA256, SIZE) and the first one that fails
  // gives the offer's only problem line.
  const std::optional<std::string> from = digest("FROM");
  if (!from) return std::nullopt;
  offer.from_sha256 = *from;
  const std::string name_key = PatchKey(entry, k, "NAME");
  offer.name = TrimControl(configuration.Values(name_key));
  // The same rule as for the entries' own names, so a patch can never be fetched under the name of
  // a program or state file.
  if (!IsPermittedEntryName(offer.name, own_state_files)) {
    problem = name_key + " is not a file name an entry may give: " + offer.name;
    return std::nullopt;
  }
  const std::optional<std::string> patch_digest = digest("SHA256");
  if (!patch_digest) return std::nullopt;
  offer.patch.sha256 = *patch_digest;
  const std::string size_key = PatchKey(entry, k, "SIZE");
  const std::optional<std::uint64_t> size = ParseSize(configuration.Values(size_key));
  if (!size) {
    problem = size_key + " is not a size in bytes";
    return std::nullopt;
  }
  offer.patch.size = *size;
  return offer;
}

}  // namespace

std::string PatchCountKey(int entry) { return EntryKey(entry, "PATCHCOUNT"); }

std::string PatchKey(int entry, int patch, const char* what) {
  return EntryKey(entry, "PATCH" + std::to_string(patch) + what);
}

int PatchWindowLog(std::uint64_t earlier_size, std::uint64_t new_size) {
  constexpr int kSmallest = 10;
  constexpr int kLargest = 31;
  // bit_width of the larger size is the exponent of the smallest power of two above it: 3000 and
  // 5000 bytes give bit_width(5000) = 13, a window of 8192; a 100-byte pair gives 7 and is raised
  // to 10; an empty pair gives 0, also raised to 10.
  return std::clamp(static_cast<int>(std::bit_width(std::max(earlier_size, new_size))), kSmallest, kLargest);
}

PatchOffers ReadPatchOffers(const NameValueList& configuration, int entry,
                            const std::vector<std::string>& own_state_files) {
  PatchOffers result;
  const std::string count_key = PatchCountKey(entry);
  const std::string count_text = configuration.Values(count_key);
  // A missing or empty PATCHCOUNT means no offers and no problem.
  if (count_text.empty()) return result;
  const std::optional<std::int32_t> count = ParseWholeNumber(count_text);
  // Bounding the count by the number of lines keeps a huge count from driving billions of lookups
  // in the loop below.
  if (!count || *count < 0 || static_cast<std::size_t>(*count) > configuration.Count()) {
    result.problems.push_back(count_key + " is not a count of patches: " + count_text);
    return result;
  }
  // Each k adds exactly one offer or one problem, in the order of k.
  for (int k = 0; k < *count; ++k) {
    std::string problem;
    if (std::optional<PatchOffer> offer = ReadOffer(configuration, entry, k, own_state_files, problem)) {
      result.offers.push_back(std::move(*offer));
    } else {
      result.problems.push_back(std::move(problem));
    }
  }
  return result;
}

}  // namespace qel::configuration
