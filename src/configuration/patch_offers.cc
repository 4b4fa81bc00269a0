#include "configuration/patch_offers.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <optional>

#include "configuration/entries.h"
#include "configuration/entry_names.h"
#include "utils/text_utils.h"
#include "utils/whole_number.h"

namespace qel::configuration {
namespace {

std::optional<std::string> ReadDigest(const std::string& text) {
  const bool hex = text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
                     return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                   });
  if (!hex) return std::nullopt;
  return ToLowerAscii(text);
}

std::optional<std::uint64_t> ReadSize(const std::string& text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::uint64_t size = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    size = size * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return size;
}

// Offer k of `entry`, or why it cannot be used.
std::optional<PatchOffer> ReadOffer(const NameValueList& configuration, int entry, int k,
                                    const std::vector<std::string>& own_state_files, std::string& problem) {
  const auto digest = [&](const char* what) -> std::optional<std::string> {
    const std::string key = PatchKey(entry, k, what);
    std::optional<std::string> value = ReadDigest(configuration.Values(key));
    if (!value) problem = key + " is not 64 hexadecimal digits";
    return value;
  };
  PatchOffer offer;
  const std::optional<std::string> from = digest("FROM");
  if (!from) return std::nullopt;
  offer.from_sha256 = *from;
  const std::string name_key = PatchKey(entry, k, "NAME");
  offer.name = TrimControl(configuration.Values(name_key));
  if (!IsPermittedEntryName(offer.name, own_state_files)) {
    problem = name_key + " is not a file name an entry may give: " + offer.name;
    return std::nullopt;
  }
  const std::optional<std::string> patch_digest = digest("SHA256");
  if (!patch_digest) return std::nullopt;
  offer.patch.sha256 = *patch_digest;
  const std::string size_key = PatchKey(entry, k, "SIZE");
  const std::optional<std::uint64_t> size = ReadSize(configuration.Values(size_key));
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
  return std::clamp(static_cast<int>(std::bit_width(std::max(earlier_size, new_size))), kSmallest, kLargest);
}

PatchOffers ReadPatchOffers(const NameValueList& configuration, int entry,
                            const std::vector<std::string>& own_state_files) {
  PatchOffers result;
  const std::string count_key = PatchCountKey(entry);
  const std::string count_text = configuration.Values(count_key);
  if (count_text.empty()) return result;
  const std::optional<std::int32_t> count = ParseWholeNumber(count_text);
  if (!count || *count < 0 || static_cast<std::size_t>(*count) > configuration.Count()) {
    result.problems.push_back(count_key + " is not a count of patches: " + count_text);
    return result;
  }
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
