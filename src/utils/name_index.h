#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qel {

// The lines of a list by name (a line's text before its first "="; a line
// without "=" has none), names compared ignoring ASCII case: for each name
// the slots of its lines in slot order, so that the first is found at once
// and adding or removing a line touches only the lines of its name.
class NameIndex {
 public:
  // Forgets every line and gives the memory back.
  void Clear();
  // Prepares for `slot_count` slots.
  void Reserve(std::size_t slot_count);
  // Records the line in `slot` under its name; a line without a name is
  // left out. REQUIRES: `slot` is greater than every slot recorded since
  // the last Clear.
  void Append(std::size_t slot, std::string_view line);
  // Forgets the line in `slot`. REQUIRES: it was recorded with this text.
  void Remove(std::size_t slot, std::string_view line);

  // The smallest recorded slot whose line is named `name`, or nullopt.
  std::optional<std::size_t> FirstSlot(std::string_view name) const;

 private:
  struct Chain {
    std::size_t first;
    std::size_t last;
  };
  struct FoldedHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept;
  };
  struct FoldedEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
  };

  std::unordered_map<std::string, Chain, FoldedHash, FoldedEqual> chains_;
  // By slot: the neighbouring slots of the same name (kNone at the ends).
  std::vector<std::size_t> next_;
  std::vector<std::size_t> previous_;
};

}  // namespace qel
