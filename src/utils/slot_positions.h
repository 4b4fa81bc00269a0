#pragma once

#include <cstddef>
#include <vector>

namespace qel {

// The slots of a sequence that leaves a hole where an element is removed,
// so that removing one does not move the others. Translates between an
// element's position (counting held slots only) and its slot in O(log n);
// while there are no holes both are the same and cost nothing.
class SlotPositions {
 public:
  // `count` slots, all held.
  void Reset(std::size_t count);
  // Adds a held slot after the last one.
  void PushHeld();
  // REQUIRES: Holds(slot).
  void Release(std::size_t slot);

  // REQUIRES: slot < SlotCount().
  bool Holds(std::size_t slot) const { return held_[slot]; }
  std::size_t SlotCount() const { return held_.size(); }
  std::size_t HeldCount() const { return held_count_; }
  std::size_t HoleCount() const { return held_.size() - held_count_; }

  // REQUIRES: position < HeldCount().
  std::size_t SlotAt(std::size_t position) const;
  // REQUIRES: Holds(slot).
  std::size_t PositionOf(std::size_t slot) const;

 private:
  std::size_t HeldBefore(std::size_t slot) const;

  std::vector<bool> held_;
  // A Fenwick tree over held_ (1-based: node k counts the held slots in
  // [k - lowest bit of k, k) of the 0-based slots).
  std::vector<std::size_t> tree_ = {0};
  std::size_t held_count_ = 0;
};

}  // namespace qel
