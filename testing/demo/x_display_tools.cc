/*
 * Runs X tools against one display. Each call starts the tool as a child process whose clean
 * environment has DISPLAY set to that display, with its output going to one scratch file. Run
 * empties that file, waits, and returns what the file then holds. The other helpers build their
 * command lines on Run, and FindWindow takes the first of FindWindows' lines.
 */
#include "testing/demo/x_display_tools.h"

#include <filesystem>
#include <utility>

#include "testing/demo/child_process.h"
#include "testing/demo/file_snapshot.h"
#include "utils/text_utils.h"

namespace qel::demo {

XDisplayTools::XDisplayTools(std::string display, std::string scratch_folder)
    : display_(std::move(display)), output_file_(std::move(scratch_folder) + "/x-tool-output") {}

std::string XDisplayTools::Run(const std::vector<std::string>& argv) const {
  // Removing the last tool's output keeps a tool that prints nothing from returning stale text.
  std::filesystem::remove(output_file_);
  auto environment = CleanEnvironment();
  SetVariable(environment, "DISPLAY", display_);
  ChildProcess tool(argv, environment, output_file_);
  tool.Wait(10000);
  return ReadWholeFile(output_file_);
}

std::vector<std::string> XDisplayTools::FindWindows(const std::string& pattern) const {
  return SplitLines(Run({"xdotool", "search", "--onlyvisible", "--name", pattern}));
}

std::string XDisplayTools::FindWindow(const std::string& pattern) const {
  const auto windows = FindWindows(pattern);
  return windows.empty() ? "" : windows.front();
}

void XDisplayTools::ClickAt(const std::string& window, int x, int y) const {
  Run({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
}

void XDisplayTools::Type(const std::string& text) const { Run({"xdotool", "type", "--delay", "20", text}); }

void XDisplayTools::Screenshot(const std::string& window, const std::string& image_file) const {
  std::filesystem::create_directories(std::filesystem::path(image_file).parent_path());
  Run({"import", "-window", window, image_file});
}

}  // namespace qel::demo
