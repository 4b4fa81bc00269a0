#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace qel::displays {

// The X tools that drive a program's windows on a display of a test's own
// (xdotool, ImageMagick's import), as a user would.
class XDisplayTools {
 public:
  // `scratch_folder` receives the tools' output.
  XDisplayTools(std::string display, std::string scratch_folder);

  // Runs `argv` on the display and waits for it (ten seconds at most); what
  // it printed.
  std::string Run(const std::vector<std::string>& argv) const;
  // The first visible window whose name matches `pattern`; empty when none.
  std::string FindWindow(const std::string& pattern) const;
  // Every visible window whose name matches `pattern`.
  std::vector<std::string> FindWindows(const std::string& pattern) const;
  // Clicks at (`x`, `y`) of `window`'s X window.
  void ClickAt(const std::string& window, int x, int y) const;
  // Types `text` into the window that has the focus.
  void Type(const std::string& text) const;
  // Saves `window` ("root": the whole screen) as an image file.
  void Screenshot(const std::string& window, const std::string& image_file) const;

 private:
  std::string display_;
  std::string output_file_;
};

// Polls `ready` every 100 ms until it holds; false once `seconds` have
// passed without.
template <typename Ready>
bool WaitFor(Ready ready, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

}  // namespace qel::displays
