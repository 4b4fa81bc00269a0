/*
 * Tests PosixFiles against a real temporary folder. The fixture builds paths with At, reads
 * permission bits with ModeOf, and lists the folder's names directly with Names. Most tests check
 * that writes, replacements, and executable-making keep or set the expected mode bits. The
 * ResolvePath tests mix changes made through this object, through another PosixFiles, and through
 * std::filesystem, then check that each case-insensitive lookup sees them. FolderListings is
 * expected to stay at one across a whole test, so the cost of resolving names must not grow with
 * the number of calls.
 */
#include "platform/posix/posix_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/error.h"
#include "testing/net/temp_dir.h"

namespace qel::platform {
namespace {

namespace fs = std::filesystem;

using ::testing::ThrowsMessage;

class PosixFilesTest : public ::testing::Test {
 protected:
  // Masks to permission and special bits. A path that cannot be stat'ed reads as mode 0, so a
  // missing file fails the mode checks instead of the test stopping.
  static mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }
  std::string At(const std::string& name) { return folder_.path() + "/" + name; }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    // directory_iterator skips "." and "..", and its order is unspecified, so callers compare only
    // single names or counts.
    for (const auto& entry : fs::directory_iterator(folder_.path())) names.push_back(entry.path().filename());
    return names;
  }

  // Declared before files_, so the folder outlives the object that works in it.
  net::TempDir folder_;
  PosixFiles files_;
};

TEST_F(PosixFilesTest, AtomicWriteKeepsPermissionBits) {
  const std::string target = At("params.ini");
  files_.WriteAtomically(target, "a");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  // The second write must keep the 0640 set between the two writes, and must leave no extra file
  // behind, as Names then shows.
  files_.WriteAtomically(target, "b");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(), std::vector<std::string>{"params.ini"});
}

// A pipe planted at the name would block an open for reading until a
// writer came.
TEST_F(PosixFilesTest, PinRefusesAPipeWithoutWaitingForAWriter) {
  // A FIFO at the name. Pin is expected to throw at once with the quoted message.
  ASSERT_EQ(::mkfifo(At("setup").c_str(), 0600), 0);
  EXPECT_THAT([&] { files_.Pin(At("setup")); },
              ThrowsMessage<Exception>("Cannot open " + At("setup") + ": not a regular file"));
}

TEST_F(PosixFilesTest, MakeExecutableGivesExecuteWhereReadingIsAllowed) {
  struct Case {
    mode_t before;
    mode_t after;
  };
  // The owner always gains execute, even from write-only 0200, which becomes 0300. Group and
  // others gain it only where they can read: 0640 becomes 0750, and 0755 is left as it is.
  const Case cases[] = {{0640, 0750}, {0644, 0755}, {0600, 0700}, {0200, 0300}, {0755, 0755}};
  const std::string tool = At("tool");
  files_.WriteAtomically(tool, "#!/bin/sh\n");
  for (const Case& c : cases) {
    // Each case sets its starting mode first, so results from earlier cases do not carry over.
    ASSERT_EQ(::chmod(tool.c_str(), c.before), 0);
    files_.MakeExecutable(tool);
    EXPECT_EQ(ModeOf(tool), c.after) << std::oct << c.before;
  }
}

TEST_F(PosixFilesTest, ReplaceKeepsTheReplacedFilesModeAndANewFileItsOwn) {
  files_.WriteAtomically(At("Program"), "old");
  ASSERT_EQ(::chmod(At("Program").c_str(), 0755), 0);
  files_.WriteAtomically(At("Temp"), "new");
  ASSERT_EQ(::chmod(At("Temp").c_str(), 0644), 0);
  // The target is spelled "program" but resolves to the existing "Program", which keeps 0755
  // instead of taking Temp's 0644.
  files_.Replace(At("Temp"), At("program"));
  EXPECT_EQ(ModeOf(At("Program")), 0755u) << "a replaced program stays runnable";

  files_.WriteAtomically(At("Temp"), "data");
  ASSERT_EQ(::chmod(At("Temp").c_str(), 0640), 0);
  // With no file at the target, the moved file keeps its own 0640.
  files_.Replace(At("Temp"), At("data.txt"));
  EXPECT_EQ(ModeOf(At("data.txt")), 0640u);
}

TEST_F(PosixFilesTest, ResolvePathPrefersTheExactNameAndIsStableAmongCaseTwins) {
  files_.WriteAtomically(At("Install.ini"), "1");
  // Through Files the second name would resolve to the first file.
  fs::copy_file(At("Install.ini"), At("INSTALL.INI"));
  EXPECT_EQ(files_.ResolvePath(At("Install.ini")), At("Install.ini"));
  EXPECT_EQ(files_.ResolvePath(At("INSTALL.INI")), At("INSTALL.INI"));
  // A name that matches neither twin exactly is expected to give INSTALL.INI, every time.
  EXPECT_EQ(files_.ResolvePath(At("install.ini")), At("INSTALL.INI"));
}

TEST_F(PosixFilesTest, ResolvePathSeesChangesByThisObjectAndByOthers) {
  PosixFiles other;
  struct Step {
    const char* change;
    std::function<void()> make;
    const char* name;
    const char* resolved;
  };
  // Each step depends on the state the steps before it left. "replaced here" moves Data.BIN over
  // Setup.exe, so DATA.BIN is no longer found. After the outside rename, setup.exe is unknown
  // again. While TOOL.exe exists, tool.EXE resolves to it, and once it is deleted the name falls
  // back to Tool.exe. A name that is not found comes back as given.
  const Step steps[] = {
      {"written here", [&] { files_.WriteAtomically(At("Setup.exe"), "1"); }, "SETUP.EXE", "Setup.exe"},
      {"created by another object", [&] { other.Create(At("Readme.TXT"))->Close(); }, "readme.txt", "Readme.TXT"},
      {"created outside", [&] { std::ofstream(At("Data.BIN")) << "x"; }, "data.bin", "Data.BIN"},
      {"replaced here", [&] { files_.Replace(At("data.bin"), At("setup.EXE")); }, "DATA.BIN", "DATA.BIN"},
      {"kept its name", [] {}, "setup.exe", "Setup.exe"},
      {"deleted by another object", [&] { EXPECT_TRUE(other.Delete(At("README.txt"))); }, "README.TXT", "README.TXT"},
      {"renamed outside", [&] { fs::rename(At("Setup.exe"), At("Tool.exe")); }, "setup.exe", "setup.exe"},
      {"renamed to", [] {}, "TOOL.EXE", "Tool.exe"},
      {"case twin made outside", [&] { fs::copy_file(At("Tool.exe"), At("TOOL.exe")); }, "tool.EXE", "TOOL.exe"},
      {"case twin deleted here", [&] { EXPECT_TRUE(files_.Delete(At("TOOL.exe"))); }, "tool.exe", "Tool.exe"},
      {"created here", [&] { files_.Create(At("Temp"))->Close(); }, "TEMP", "Temp"},
      {"moved here", [&] { files_.Replace(At("temp"), At("New.dll")); }, "new.DLL", "New.dll"},
      {"moved away", [] {}, "temp", "temp"},
      {"appended here", [&] { files_.Append(At("Updater.log"), "line"); }, "updater.LOG", "Updater.log"},
      {"deleted outside", [&] { fs::remove(At("Updater.log")); }, "updater.log", "updater.log"},
  };
  for (const Step& step : steps) {
    step.make();
    EXPECT_EQ(files_.ResolvePath(At(step.name)), At(step.resolved)) << step.change;
  }
  // All fifteen steps, including the changes made by the other object and from outside, are
  // expected to cost one listing of the folder.
  EXPECT_EQ(files_.FolderListings(), 1u);
}

// The steps of placing downloaded files, in a folder that holds many others.
TEST_F(PosixFilesTest, PlacingManyNewFilesReadsTheFolderOnce) {
  // 2000 unrelated files make a fresh listing for each placed file costly.
  for (int i = 0; i < 2000; ++i) std::ofstream(At("Other" + std::to_string(i) + ".dat")) << "x";
  for (int i = 0; i < 100; ++i) {
    const std::string number = std::to_string(i);
    // Each round clears a leftover scratch file, writes Temp, and moves it onto the resolved name
    // of a new file. Reading the file back in upper case checks that the new name can be resolved.
    if (files_.FileExists(At("temp"))) files_.Delete(At("temp"));
    auto scratch = files_.Create(At("Temp"));
    scratch->Write(number);
    scratch->Close();
    files_.Replace(At("Temp"), files_.ResolvePath(At("New" + number + ".dll")));
    ASSERT_EQ(files_.ReadAll(At("NEW" + number + ".DLL")), number);
  }
  EXPECT_FALSE(files_.FileExists(At("temp")));
  // 2000 unrelated files plus 100 placed ones, and no scratch file left.
  EXPECT_EQ(Names().size(), 2100u);
  EXPECT_EQ(files_.FolderListings(), 1u);
}

}  // namespace
}  // namespace qel::platform
