/*
 * Starts an Xvfb server when one is on the PATH and learns the display number it picked. Without
 * Xvfb nothing starts, and display_ stays empty. The constructor polls Xvfb's output up to 100
 * times, 100 ms apart, for about 10 s. It stops early once a display is found or Xvfb exits.
 * Output returns that file's text.
 */
#include "testing/demo/virtual_display.h"

#include <chrono>
#include <thread>

#include "testing/demo/file_snapshot.h"
#include "utils/text_utils.h"

namespace qel::demo {

VirtualDisplay::VirtualDisplay(const std::string& scratch_folder) : output_file_(scratch_folder + "/xvfb-output") {
  if (FindOnPath("Xvfb").empty()) return;
  // -displayfd: Xvfb takes the first free number and writes it to our file.
  xvfb_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"},
      CleanEnvironment(), output_file_);
  for (int i = 0; i < 100 && display_.empty() && xvfb_->Running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const auto& line : SplitLines(ReadWholeFile(output_file_))) {
      // A line of digits only, such as "99", becomes ":99". A later such line overwrites an
      // earlier one.
      if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) display_ = ":" + line;
    }
  }
}

std::string VirtualDisplay::Output() const { return ReadWholeFile(output_file_); }

}  // namespace qel::demo
