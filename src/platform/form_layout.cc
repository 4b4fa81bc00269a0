/*
 * Implements the Align layout: a free area starts as the container's client rectangle and shrinks
 * as strips are placed. Each alignment in turn takes its visible items, sorted by
 * InPlacementOrder, and Place writes each rectangle and cuts the strip off the matching side.
 * kNone and hidden items are never picked, so they keep their bounds.
 */
#include "platform/form_layout.h"

#include <algorithm>
#include <cstddef>

namespace qel::platform {
namespace {

struct FreeArea {
  int left;
  int top;
  int right;
  int bottom;
  int Width() const { return std::max(0, right - left); }
  int Height() const { return std::max(0, bottom - top); }
};

// Indices of the visible items of one alignment, in placement order: nearest
// to their edge first.
std::vector<std::size_t> InPlacementOrder(const std::vector<LayoutItem>& items, Align align) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].visible && items[i].align == align) order.push_back(i);
  }
  auto key = [&](std::size_t i) {
    const Rect& r = items[i].bounds;
    switch (align) {
      case Align::kTop: return r.top;
      // Bottom items sort by their negated bottom edge so that the lowest comes first and ends up
      // at the bottom. Bottoms of 300 and 250 give keys -300 and -250.
      case Align::kBottom: return -(r.top + r.height);
      case Align::kLeft: return r.left;
      case Align::kRight: return -(r.left + r.width);
      default: return 0;
    }
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
  return order;
}

void Place(LayoutItem& item, FreeArea& area) {
  Rect& r = item.bounds;
  switch (item.align) {
    case Align::kTop:
      // A strip keeps its own height (a negative one counts as 0) and takes the free width.
      // Width() stops at 0, so an overfull area gives zero widths instead of negative ones.
      r = {area.left, area.top, area.Width(), std::max(0, r.height)};
      area.top += r.height;
      break;
    case Align::kBottom:
      r = {area.left, area.bottom - std::max(0, r.height), area.Width(), std::max(0, r.height)};
      area.bottom = r.top;
      break;
    case Align::kLeft:
      r = {area.left, area.top, std::max(0, r.width), area.Height()};
      area.left += r.width;
      break;
    case Align::kRight:
      r = {area.right - std::max(0, r.width), area.top, std::max(0, r.width), area.Height()};
      area.right = r.left;
      break;
    case Align::kClient:
      // The area is not shrunk, so several client items all get the same remaining rectangle.
      r = {area.left, area.top, area.Width(), area.Height()};
      break;
    case Align::kNone:
      break;
  }
}

}  // namespace

void LayoutChildren(int width, int height, std::vector<LayoutItem>& items) {
  FreeArea area{0, 0, std::max(0, width), std::max(0, height)};
  // The order matters: top and bottom strips take the full width before left and right strips take
  // the height that is left between them.
  for (Align align : {Align::kTop, Align::kBottom, Align::kLeft, Align::kRight, Align::kClient}) {
    for (std::size_t i : InPlacementOrder(items, align)) Place(items[i], area);
  }
}

}  // namespace qel::platform
