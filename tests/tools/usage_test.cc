// vtx-sign's command line: usage errors exit 2 and say what was wrong.
#include "tests/tools/vtx_sign_fixture.h"

namespace qel::tools_test {
namespace {

using UsageTest = VtxSignTest;

TEST_F(UsageTest, WrongCommandLinesExitWithTwoAndTheUsage) {
  const std::vector<std::vector<std::string>> command_lines = {
      {},
      {"verify", "a.ini"},
      {"keygen"},
      {"keygen", "a.pem", "b.pem"},
      {"hash", "a.ini"},
      {"hash", "a.ini", "folder", "more"},
      {"sign", "a.ini"},
      {"--sign", "a.ini", "a.pem"},
  };
  for (const auto& arguments : command_lines) {
    const std::string shown = arguments.empty() ? "(none)" : arguments[0];
    const ToolRun run = Run(arguments);
    EXPECT_EQ(run.exit_status, 2) << shown;
    EXPECT_TRUE(run.err.starts_with("vtx-sign: ")) << shown << ": " << run.err;
    EXPECT_NE(run.err.find("usage:"), std::string::npos) << shown;
    EXPECT_EQ(run.out, "") << shown;
  }
  EXPECT_FALSE(Exists("a.pem"));
}

TEST_F(UsageTest, HelpGoesToStandardOutput) {
  const ToolRun run = Run({"--help"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  for (const char* command : {"vtx-sign keygen", "vtx-sign hash", "vtx-sign sign", "UpdateSigningPublicKey="}) {
    EXPECT_NE(run.out.find(command), std::string::npos) << command;
  }
}

}  // namespace
}  // namespace qel::tools_test
