// vtx-sign stage: the roll-out percentage of one listed file, every other
// line byte for byte as it was.
#include <string>

#include "tests/tools/vtx_sign_fixture.h"

namespace qel::tools_test {
namespace {

using StageTest = VtxSignTest;

TEST_F(StageTest, SetsTheRolloutOfTheNamedEntryOnly) {
  struct Case {
    const char* what;
    std::string before;
    std::vector<std::string> arguments;
    std::string after;
  };
  const std::string two = "FOUNDIT\r\nFILECOUNT=2\r\nFILE0NAME=app.exe\r\nFILE0VERSION=1.0.0.0\r\n"
                          "FILE1NAME= Setup.exe \r\nFILE1VERSION=2.0.0.0\r\n";
  const Case cases[] = {
      {"a missing line goes after the name", two, {"Setup.exe", "10"},
       "FOUNDIT\r\nFILECOUNT=2\r\nFILE0NAME=app.exe\r\nFILE0VERSION=1.0.0.0\r\n"
       "FILE1NAME= Setup.exe \r\nFILE1ROLLOUT=10\r\nFILE1VERSION=2.0.0.0\r\n"},
      {"the name in any letter case, leading zeros dropped", two, {"SETUP.EXE", "050"},
       "FOUNDIT\r\nFILECOUNT=2\r\nFILE0NAME=app.exe\r\nFILE0VERSION=1.0.0.0\r\n"
       "FILE1NAME= Setup.exe \r\nFILE1ROLLOUT=50\r\nFILE1VERSION=2.0.0.0\r\n"},
      {"an existing line is set in place", "FILECOUNT=1\nfile0rollout=10\nFILE0NAME=app.exe\n", {"app.exe", "100"},
       "FILECOUNT=1\nfile0rollout=100\nFILE0NAME=app.exe\n"},
      {"0 halts the release", "FILECOUNT=1\nFILE0NAME=app.exe\nFILE0ROLLOUT=50", {"app.exe", "0"},
       "FILECOUNT=1\nFILE0NAME=app.exe\nFILE0ROLLOUT=0"},
  };
  for (const Case& c : cases) {
    Write("server.ini", c.before);
    const ToolRun run = Run({"stage", "server.ini", c.arguments[0], "--rollout", c.arguments[1]});
    ASSERT_EQ(run.exit_status, 0) << c.what << ": " << run.err;
    EXPECT_EQ(Read("server.ini"), c.after) << c.what;
    EXPECT_NE(run.out.find("Updated server.ini"), std::string::npos) << run.out;
  }
}

TEST_F(StageTest, RefusesAPercentageOutside0To100AndAnUnlistedNameAndLeavesTheFileAlone) {
  struct Case {
    std::vector<std::string> arguments;
    int exit_status;
    const char* problem_part;
  };
  const Case cases[] = {
      {{"stage", "server.ini", "app.exe", "--rollout", "101"},
       1,
       "--rollout takes a whole number from 0 to 100, not \"101\""},
      {{"stage", "server.ini", "app.exe", "--rollout", "-1"}, 1, "not \"-1\""},
      {{"stage", "server.ini", "app.exe", "--rollout", "10%"}, 1, "not \"10%\""},
      {{"stage", "server.ini", "app.exe", "--rollout", "ten"}, 1, "not \"ten\""},
      {{"stage", "server.ini", "app.exe", "--rollout", ""}, 1, "not \"\""},
      {{"stage", "server.ini", "other.exe", "--rollout", "10"}, 1, "server.ini lists no file named other.exe"},
      {{"stage", "server.ini", "app.exe", "10"}, 2, "stage takes INI NAME --rollout P"},
      {{"stage", "server.ini", "app.exe", "--percent", "10"}, 2, "stage takes INI NAME --rollout P"},
  };
  const std::string ini = "FILECOUNT=1\nFILE0NAME=app.exe\n";
  for (const Case& c : cases) {
    Write("server.ini", ini);
    const ToolRun run = Run(c.arguments);
    EXPECT_EQ(run.exit_status, c.exit_status) << c.problem_part;
    EXPECT_NE(run.err.find(c.problem_part), std::string::npos) << run.err;
    EXPECT_EQ(Read("server.ini"), ini) << c.problem_part;
  }
}

}  // namespace
}  // namespace qel::tools_test
