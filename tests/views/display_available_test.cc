/*
 * Tests DisplayAvailable, which decides from the environment through a lookup function. A
 * non-empty DISPLAY or WAYLAND_DISPLAY counts; QT_QPA_PLATFORM set to offscreen or minimal counts
 * on its own, with options after ':' not stopping that. A platform list limits which display
 * variable is used: "wayland" ignores DISPLAY, while "wayland;xcb" accepts it.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/view.h"

namespace qel::platform {
namespace {

TEST(DisplayAvailableTest, DecidesFromTheEnvironmentAlone) {
  struct Case {
    std::map<std::string, std::string> environment;
    bool available;
  } cases[] = {
      {{}, false},
      {{{"DISPLAY", ":0"}}, true},
      {{{"DISPLAY", ""}}, false},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, true},
      {{{"QT_QPA_PLATFORM", "minimal:enable_fonts"}}, true},
      {{{"QT_QPA_PLATFORM", "xcb"}}, false},
      {{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":1"}}, true},
      {{{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":1"}}, false},
      {{{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":1"}}, true},
      {{{"QT_QPA_PLATFORM", "wayland-egl"}, {"WAYLAND_DISPLAY", "w"}}, true},
  };
  for (const Case& c : cases) {
    // Returns nullptr for a missing variable and the stored text otherwise.
    auto lookup = [&](const char* name) -> const char* {
      auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    std::string described;
    // The environment is listed in the failure message, since the cases have no names.
    for (const auto& [name, value] : c.environment) described += name + "=" + value + " ";
    EXPECT_EQ(DisplayAvailable(lookup), c.available) << described;
  }
}

}  // namespace
}  // namespace qel::platform
