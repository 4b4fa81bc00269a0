#include "utils/slot_positions.h"

#include <bit>

namespace qel {
namespace {

std::size_t LowestBit(std::size_t k) { return k & (~k + 1); }

}  // namespace

void SlotPositions::Reset(std::size_t count) {
  held_.assign(count, true);
  held_count_ = count;
  tree_.resize(count + 1);
  tree_[0] = 0;
  for (std::size_t k = 1; k <= count; ++k) tree_[k] = LowestBit(k);
}

void SlotPositions::PushHeld() {
  // The new node covers the new slot and the slots before it in its range.
  const std::size_t k = tree_.size();
  tree_.push_back(1 + HeldBefore(k - 1) - HeldBefore(k - LowestBit(k)));
  held_.push_back(true);
  ++held_count_;
}

void SlotPositions::Release(std::size_t slot) {
  held_[slot] = false;
  --held_count_;
  for (std::size_t k = slot + 1; k < tree_.size(); k += LowestBit(k)) --tree_[k];
}

std::size_t SlotPositions::SlotAt(std::size_t position) const {
  if (HoleCount() == 0) return position;
  // The last node whose prefix still holds at most `position` elements ends
  // just before the wanted slot.
  std::size_t k = 0;
  std::size_t remaining = position;
  for (std::size_t step = std::bit_floor(held_.size()); step > 0; step /= 2) {
    if (k + step < tree_.size() && tree_[k + step] <= remaining) {
      k += step;
      remaining -= tree_[k];
    }
  }
  return k;
}

std::size_t SlotPositions::PositionOf(std::size_t slot) const {
  return HoleCount() == 0 ? slot : HeldBefore(slot);
}

// The held slots among [0, slot).
std::size_t SlotPositions::HeldBefore(std::size_t slot) const {
  std::size_t count = 0;
  for (std::size_t k = slot; k > 0; k -= LowestBit(k)) count += tree_[k];
  return count;
}

}  // namespace qel
