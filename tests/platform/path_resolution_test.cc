// Resolving names ignoring letter case against a small file system.
#include "platform/path_resolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace qel::platform {
namespace {

// Runs ResolvePathIgnoringCase against the set paths_ instead of a disk, and counts how often each
// callback is called so that tests can bound the work.
class PathResolutionTest : public ::testing::Test {
 protected:
  // The first callback answers whether a whole path exists and counts into checks_. The second
  // looks up one name in a folder and counts into lookups_.
  std::string Resolve(const std::string& path) {
    return ResolvePathIgnoringCase(
        path,
        [this](const std::string& candidate) {
          ++checks_;
          return paths_.count(candidate) > 0;
        },
        [this](const std::string& folder, const std::string& name) {
          ++lookups_;
          for (const std::string& path : paths_) {
            // A stored path qualifies only when it is exactly the folder text followed by a name
            // of the same length. Whatever separates the two must therefore already be part of one
            // of the arguments.
            if (path.size() != folder.size() + name.size() || path.compare(0, folder.size(), folder) != 0) continue;
            const std::string entry = path.substr(folder.size());
            if (std::equal(entry.begin(), entry.end(), name.begin(), name.end(),
                           [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
              // Returns the entry in its stored spelling, so that the resolved path takes the case
              // found in paths_ rather than the case asked for.
              return entry;
            }
          }
          // An empty string means that no entry in the folder matches the name, even ignoring
          // case.
          return std::string();
        });
  }

  // Mixes absolute and relative entries with mixed case, so the cases can check that each
  // component comes back in its stored spelling.
  std::set<std::string> paths_ = {"/",
                                  "/Program",
                                  "/Program/Admin",
                                  "/Program/Admin/Client",
                                  "/Program/Admin/Client/install.ini",
                                  "/Program/qelUpdaterStarter.exe",
                                  "Relative",
                                  "Relative/File.txt"};
  int checks_ = 0;
  int lookups_ = 0;
};

TEST_F(PathResolutionTest, EachComponentIsFoundIgnoringCase) {
  struct Case {
    const char* path;
    const char* resolved;
  };
  // Expected results: backslashes come back as slashes, and a new last name keeps the case given
  // under a found folder. A missing folder leaves the rest as given, and trailing slashes, "..",
  // and the empty path pass unchanged.
  const Case cases[] = {
      {"/Program/qelUpdaterStarter.exe", "/Program/qelUpdaterStarter.exe"},
      {"/Program/qelupdaterstarter.EXE", "/Program/qelUpdaterStarter.exe"},
      {"/program/Admin\\client\\INSTALL.ini", "/Program/Admin/Client/install.ini"},
      {"/Program/new.exe", "/Program/new.exe"},
      {"/PROGRAM/admin/new.exe", "/Program/Admin/new.exe"},
      {"/missing/Admin/x", "/missing/Admin/x"},
      {"/Program/Admin/", "/Program/Admin/"},
      {"/Program/qelUpdaterStarter.exe/", "/Program/qelUpdaterStarter.exe/"},
      {"/Program/..", "/Program/.."},
      {"relative/file.TXT", "Relative/File.txt"},
      {"new.txt", "new.txt"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Resolve(c.path), c.resolved) << c.path;
}

// The scratch file and every new download are names that do not exist yet
// in a folder that does: resolving one must not check every folder above.
TEST_F(PathResolutionTest, ANewNameInAnExistingFolderCostsTwoChecksAndOneLookup) {
  // Both the deep folder and its parent exist, so only the last name, Temp, is new.
  paths_.insert("/very/deep/folder/of/the/installation");
  paths_.insert("/very/deep/folder/of/the");
  EXPECT_EQ(Resolve("/very/deep/folder/of/the/installation/Temp"), "/very/deep/folder/of/the/installation/Temp");
  // Exactly two checks and one lookup, however many folders lie above.
  EXPECT_EQ(checks_, 2);
  EXPECT_EQ(lookups_, 1);
}

}  // namespace
}  // namespace qel::platform
