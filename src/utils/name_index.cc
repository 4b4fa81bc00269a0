/*
 * Keeps a doubly linked chain of slots for every name, threaded through the next_ and previous_
 * arrays, with each chain's ends held in a hash map keyed ignoring case. Append links a slot after
 * its name's current last slot and Remove unlinks it, so both touch only neighbouring slots.
 * FirstSlot reads the head of a chain.
 */
#include "utils/name_index.h"

#include <cstdint>

#include "utils/text_utils.h"

namespace qel {
namespace {

// Marks a chain end in next_ and previous_.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

std::optional<std::string_view> LineName(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  // A line starting with "=" has the empty name, which is indexed like any other.
  return line.substr(0, equals);
}

}  // namespace

// FNV-1a over the bytes with ASCII letters lower-cased, so that names equal
// ignoring case hash alike.
std::size_t NameIndex::FoldedHash::operator()(std::string_view text) const noexcept {
  std::uint64_t hash = 14695981039346656037u;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    hash *= 1099511628211u;
  }
  return static_cast<std::size_t>(hash);
}

bool NameIndex::FoldedEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  return EqualsIgnoreCase(a, b);
}

// Assigning a fresh index frees the map's and the vectors' memory, which clear() would keep.
void NameIndex::Clear() { *this = NameIndex(); }

void NameIndex::Reserve(std::size_t slot_count) {
  chains_.reserve(slot_count);
  next_.reserve(slot_count);
  previous_.reserve(slot_count);
}

void NameIndex::Append(std::size_t slot, std::string_view line) {
  if (next_.size() <= slot) {
    // The link arrays grow for every slot, named or not, and new entries start unlinked.
    next_.resize(slot + 1, kNone);
    previous_.resize(slot + 1, kNone);
  }
  const std::optional<std::string_view> name = LineName(line);
  if (!name) return;
  // A new name starts a chain holding only this slot. Otherwise the slot joins after the chain's
  // last one, and because slots only grow the chain stays in ascending order: slots 2 then 5 named
  // A give first 2, last 5, next_[2] 5 and previous_[5] 2.
  const auto [chain, is_new_name] = chains_.try_emplace(std::string(*name), Chain{slot, slot});
  if (is_new_name) return;
  previous_[slot] = chain->second.last;
  next_[chain->second.last] = slot;
  chain->second.last = slot;
}

void NameIndex::Remove(std::size_t slot, std::string_view line) {
  const std::optional<std::string_view> name = LineName(line);
  if (!name) return;
  // find takes the string_view without building a string because both functors are transparent.
  // The name must be present, as the precondition requires.
  const auto chain = chains_.find(*name);
  const std::size_t before = previous_[slot];
  const std::size_t after = next_[slot];
  // Removing slot 2 from the chain 2, 5 sets first to 5 and previous_[5] to kNone.
  if (before == kNone) {
    chain->second.first = after;
  } else {
    next_[before] = after;
  }
  if (after == kNone) {
    chain->second.last = before;
  } else {
    previous_[after] = before;
  }
  previous_[slot] = kNone;
  next_[slot] = kNone;
  // A chain with no first slot is empty, so its name is dropped and FirstSlot reports nullopt.
  if (chain->second.first == kNone) chains_.erase(chain);
}

std::optional<std::size_t> NameIndex::FirstSlot(std::string_view name) const {
  const auto chain = chains_.find(name);
  if (chain == chains_.end()) return std::nullopt;
  return chain->second.first;
}

}  // namespace qel
