/*
 * Tests LayoutChildren on a 100 by 100 area. Visible strips aligned top, bottom, left or right
 * take space from the edges in order of their current position. Client items fill what is left,
 * hidden items keep their bounds and use no space, and unaligned items are left alone.
 */
#include "platform/form_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace qel::platform {
namespace {

struct LayoutCase {
  const char* what;
  std::vector<LayoutItem> items;
  std::vector<Rect> expected;
};

TEST(FormLayoutTest, PlacesAlignedItemsLikeTheToolkitsAlign) {
  // In the client case the top strip takes rows 0 to 10 and the bottom strip rows 80 to 100. The
  // left strip takes 15 columns of the 70 rows between, leaving the client {15,10,85,70}. Right
  // items line up from the edge: 75 to 100, then 45 to 75.
  const LayoutCase cases[] = {
      {"top strips stack downward in the order of their top edge",
       {{Align::kTop, true, {0, 50, 10, 20}}, {Align::kTop, true, {0, 0, 10, 30}}},
       {{0, 30, 100, 20}, {0, 0, 100, 30}}},
      {"bottom strips stack upward, the lowest one at the bottom",
       {{Align::kBottom, true, {0, 10, 0, 20}}, {Align::kBottom, true, {0, 70, 0, 30}}},
       {{0, 50, 100, 20}, {0, 70, 100, 30}}},
      {"a client item fills what the strips leave",
       {{Align::kClient, true, {5, 5, 1, 1}}, {Align::kTop, true, {0, 0, 0, 10}},
        {Align::kBottom, true, {0, 0, 0, 20}}, {Align::kLeft, true, {0, 0, 15, 0}}},
       {{15, 10, 85, 70}, {0, 0, 100, 10}, {0, 80, 100, 20}, {0, 10, 15, 70}}},
      {"right items: the one furthest right sits at the edge",
       {{Align::kRight, true, {10, 0, 30, 5}}, {Align::kRight, true, {60, 0, 25, 5}}},
       {{45, 0, 30, 100}, {75, 0, 25, 100}}},
      {"hidden items keep their bounds and take no space",
       {{Align::kTop, false, {0, 0, 10, 40}}, {Align::kTop, true, {0, 40, 10, 10}}},
       {{0, 0, 10, 40}, {0, 0, 100, 10}}},
      {"unaligned items stay where they are, also outside the area",
       {{Align::kNone, true, {-500, 7, 16, 16}}, {Align::kClient, true, {}}},
       {{-500, 7, 16, 16}, {0, 0, 100, 100}}},
      {"a zero-height strip takes no space; overfull areas give client items no size",
       {{Align::kTop, true, {0, 0, 0, 0}}, {Align::kTop, true, {0, 1, 0, 150}}, {Align::kClient, true, {}}},
       {{0, 0, 100, 0}, {0, 0, 100, 150}, {0, 150, 100, 0}}},
  };
  for (const LayoutCase& c : cases) {
    std::vector<LayoutItem> items = c.items;
    // Bounds are changed in place, in the items' original order.
    LayoutChildren(100, 100, items);
    ASSERT_EQ(items.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const Rect& r = items[i].bounds;
      const Rect& e = c.expected[i];
      // Printed as left,top widthxheight, so a failure shows the full rectangle.
      EXPECT_EQ(r, e) << c.what << ", item " << i << ": got " << r.left << "," << r.top << " " << r.width << "x"
                      << r.height;
    }
  }
}

}  // namespace
}  // namespace qel::platform
