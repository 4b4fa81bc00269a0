#pragma once

#include <vector>

#include "platform/form_description.h"

namespace qel::platform {

// One child of a container, as the layout sees it.
struct LayoutItem {
  Align align = Align::kNone;
  bool visible = true;
  Rect bounds;  // current rectangle; the layout replaces it for aligned items
};

// Places aligned items inside a container whose client area is `width` by
// `height`, the way Align describes: top strips, then bottom strips, then
// left and right strips, then client items fill what is left. Items of one
// alignment keep the order of their current edge (ties: their order in
// `items`). Hidden and kNone items keep their bounds and take no space.
// Sizes never go below 0.
void LayoutChildren(int width, int height, std::vector<LayoutItem>& items);

}  // namespace qel::platform
