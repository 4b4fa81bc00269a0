#include "platform/win32/win32_network_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/win32/win32_api.h"
#include "platform/win32/win32_files.h"

namespace qel::platform {
namespace {

// A mapped drive cannot be made here; paths that are no mapped drive's come
// back exactly as given, whatever their form.
TEST(Win32NetworkPathsTest, APathOnNoMappedDriveComesBackUnchanged) {
  Win32Files files;
  const std::string program = files.ProgramFile();
  const std::string folder = program.substr(0, program.rfind('\\') + 1);
  std::string forward = folder;
  std::replace(forward.begin(), forward.end(), '\\', '/');
  for (const std::string& path : {folder, forward, std::string("C:\\Windows\\"), std::string("relative\\x.ini"),
                                  std::string(R"(\\server\share\folder\)"), std::string()}) {
    EXPECT_EQ(Win32NetworkPaths().ToNetworkForm(path), path);
  }
}

}  // namespace
}  // namespace qel::platform
