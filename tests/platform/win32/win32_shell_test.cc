/*
 * Tests Win32Shell's Open and OpenPinned. Opening a missing file must give a code of 32 or less
 * with one-line system text. The test child, started by path or from a pinned copy, records the
 * parameters it receives in a file, and the test waits for that file. A code above 32 counts as
 * success.
 */
#include "platform/win32/win32_shell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/win32_error.h"
#include "tests/platform/win32/test_support.h"

namespace qel::platform {
namespace {

using ::testing::ElementsAre;

TEST(Win32ShellTest, OpeningAMissingFileFailsWithTheSystemsText) {
  const TempFolder folder;
  Win32Shell shell;
  // Both a missing file and a file in a missing folder must fail.
  for (const std::string& target : {folder.File("missing.exe"), folder.Path() + "/missing/setup.exe"}) {
    const ShellResult result = shell.Open(target, "/s");
    EXPECT_LE(result.code, 32) << target;
    EXPECT_FALSE(result.error_text.empty()) << target;
    EXPECT_EQ(result.error_text.find_first_of("\r\n"), std::string::npos) << result.error_text;
  }
}

TEST(Win32ShellTest, StartsAProgramWithItsParametersWithoutWaiting) {
  const TempFolder folder;
  const std::string record = folder.File("args.txt");
  Win32Shell shell;
  std::string target = ChildProgram();
  // The logic may join names with "/".
  target[target.rfind('\\')] = '/';

  // Open must return without waiting for the child; the trailing sleep keeps the child running for
  // a while after that.
  const ShellResult result = shell.Open(target, "args " + Quoted(record) + " note \"two words\" sleep 300");

  EXPECT_GT(result.code, 32) << result.error_text;
  ASSERT_TRUE(AppearsSoon(record));
  const std::vector<std::string> lines = RecordedArguments(record);
  ASSERT_FALSE(lines.empty());
  // The first recorded line is the program's own name, whose form depends on how it was started,
  // so only the rest is compared. The quoted "two words" must arrive as a single argument.
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 1, lines.end()),
              ElementsAre("args", record, "note", "two words", "sleep", "300"));
}

TEST(Win32ShellTest, OpenPinnedStartsTheHeldProgramWithItsParameters) {
  const TempFolder folder;
  const std::string program = folder.File("setup.exe");
  // A copy of the child under another name is pinned, so the shell must start the file the pin
  // holds.
  std::filesystem::copy_file(FsPath(ChildProgram()), FsPath(program));
  const std::string record = folder.File("args.txt");
  Win32Files files;
  const auto pinned = files.Pin(program);
  Win32Shell shell;

  const ShellResult result = shell.OpenPinned(*pinned, "args " + Quoted(record) + " note \"two words\"");

  EXPECT_GT(result.code, 32) << result.error_text;
  ASSERT_TRUE(AppearsSoon(record));
  const std::vector<std::string> lines = RecordedArguments(record);
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(std::vector<std::string>(lines.begin() + 1, lines.end()),
              ElementsAre("args", record, "note", "two words"));
}

}  // namespace
}  // namespace qel::platform
