/*
 * Drives xdotool and ImageMagick's import on one X display. Each call is a child process with a
 * clean environment plus DISPLAY, and its output lands in one scratch file that Run empties first
 * and reads after the wait. Window searches parse that output, while clicks, typing and
 * screenshots ignore it.
 */
#include "testing/displays/x_display_tools.h"

#include <filesystem>
#include <utility>

#include "testing/files/whole_file.h"
#include "testing/processes/child_process.h"
#include "utils/text_utils.h"

namespace qel::displays {

XDisplayTools::XDisplayTools(std::string display, std::string scratch_folder)
    : display_(std::move(display)), output_file_(std::move(scratch_folder) + "/x-tool-output") {}

std::string XDisplayTools::Run(const std::vector<std::string>& argv) const {
  // Without this removal, a tool that prints nothing would return the previous tool's output.
  std::filesystem::remove(output_file_);
  auto environment = processes::CleanEnvironment();
  processes::SetVariable(environment, "DISPLAY", display_);
  processes::ChildProcess tool(argv, environment, output_file_);
  tool.Wait(10000);
  return files::ReadWholeFile(output_file_);
}

std::vector<std::string> XDisplayTools::FindWindows(const std::string& pattern) const {
  return SplitLines(Run({"xdotool", "search", "--onlyvisible", "--name", pattern}));
}

std::string XDisplayTools::FindWindow(const std::string& pattern) const {
  const auto windows = FindWindows(pattern);
  // xdotool prints one window id per line, and the first line is taken.
  return windows.empty() ? "" : windows.front();
}

void XDisplayTools::ClickAt(const std::string& window, int x, int y) const {
  Run({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
}

void XDisplayTools::Type(const std::string& text) const { Run({"xdotool", "type", "--delay", "20", text}); }

void XDisplayTools::Screenshot(const std::string& window, const std::string& image_file) const {
  // The image's folder is made first so that import can write there.
  std::filesystem::create_directories(std::filesystem::path(image_file).parent_path());
  Run({"import", "-window", window, image_file});
}

}  // namespace qel::displays
