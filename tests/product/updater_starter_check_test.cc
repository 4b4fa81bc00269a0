#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/error.h"
#include "tests/product/product_fixture.h"

namespace qel::testing {
namespace {

class UpdaterStarterCheckTest : public ProductTest {};

TEST_F(UpdaterStarterCheckTest, StarterVersionAndElevationPromptsDecide) {
  struct Case {
    std::string name;
    std::optional<std::uint16_t> starter_build;  // the starter is 2.2.2.<build>; none: missing
    int major_version;
    int enable_lua;
    bool passes;
    int policy_reads;
  };
  // Policy reads are 0 when the starter decides alone, or when an old system (major 5) passes
  // without asking. They are 1 when a missing or older starter on major 6 or later has to consult
  // EnableLUA.
  const Case cases[] = {
      {"minimum starter, prompts on", 5, 6, 1, true, 0},
      {"newer starter, prompts on", 9, 10, 1, true, 0},
      {"older starter, prompts on", 4, 6, 1, false, 1},
      {"missing starter, prompts on", std::nullopt, 6, 1, false, 1},
      {"older starter, prompts off", 4, 6, 0, true, 1},
      {"missing starter, old system", std::nullopt, 5, 1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystemInfo system;
    system.SetMajorVersion(c.major_version);
    system.SetPolicyInteger(kPolicyKey, "EnableLUA", c.enable_lua);
    platform::Platform platform = fakes_.With({.system = &system});
    fakes_.files.Delete(kStarter);
    if (c.starter_build) AddVersionedFile(kStarter, 2, 2, 2, *c.starter_build);
    ProductDialog dialog(platform, view_, settings_, {});
    dialog.CreateForm();
    dialog.InitializeIt();
    EXPECT_EQ(dialog.CheckUpdaterStarter(), c.passes);
    // A second call adds no policy read to the expected count, so the first answer is remembered.
    EXPECT_EQ(dialog.CheckUpdaterStarter(), c.passes);
    EXPECT_EQ(system.policy_reads(), c.policy_reads);
    // A passing check uses the program's own INI name, and a failing one switches to the starter's
    // update INI.
    EXPECT_EQ(dialog.GetServerIniName(), c.passes ? "VantrellExpressUpdater" : "qelUpdateStarterNew");
  }
}

// A policy key without its value makes each call throw and read again: two calls give two reads,
// so a failure is not remembered. Once the value appears as 0, the check passes.
TEST_F(UpdaterStarterCheckTest, UnreadableElevationSettingLeavesTheCheckUnanswered) {
  fakes_.files.Delete(kStarter);
  FakeSystemInfo system;
  system.AddPolicyKey(kPolicyKey);  // the key opens, the value is missing
  platform::Platform platform = fakes_.With({.system = &system});
  ProductDialog dialog(platform, view_, settings_, {});
  dialog.CreateForm();
  dialog.InitializeIt();
  EXPECT_THROW(dialog.CheckUpdaterStarter(), Exception);
  EXPECT_THROW(dialog.CheckUpdaterStarter(), Exception);
  EXPECT_EQ(system.policy_reads(), 2);
  system.SetPolicyInteger(kPolicyKey, "EnableLUA", 0);
  EXPECT_TRUE(dialog.CheckUpdaterStarter());
}

TEST_F(UpdaterStarterCheckTest, ServerIniNameKeepsTheBlanksOfTheProgramName) {
  fakes_.files.SetProgramFile("/inst/Updates/Vantrell Updater .exe");
  ProductDialog& dialog = PreparedDialog();
  // The name is the program file name minus ".exe", trailing blank kept.
  EXPECT_EQ(dialog.GetServerIniName(), "Vantrell Updater ");
}

TEST_F(UpdaterStarterCheckTest, FailedCheckMakesTheRunAnUpdateOfTheStarter) {
  fakes_.versions.SetVersion(kStarter, 2, 2, 2, 4);
  OfferServerIni("FILECOUNT=1\r\nFILE0NAME=qelUpdaterStarter.exe\r\nFILE0VERSION=2.2.3.0\r\n", "qelUpdateStarterNew");
  OfferFile("qelUpdaterStarter.exe");
  RunVisually();

  EXPECT_EQ(fakes_.files.Content(kStarter), "new file");
  // The installation settings are left alone.
  EXPECT_FALSE(fakes_.files.FileExists(kSettingsFile));
  EXPECT_TRUE(fakes_.files.FileExists("/inst/Updates/qelUpdateStarterNew_Local.ini"));
  EXPECT_FALSE(fakes_.files.FileExists("/inst/Updates/VantrellExpressUpdater_Local.ini"));
  const std::string first =
      "Vantrell® Express is not yet updated. To complete an Vantrell® Express update, you must run this process "
      "again by doing the following:";
  const std::string second =
      "1) Open Vantrell® Express. 2) Click on Help | Check for Internet Updates | Check for Newer Vantrell® Express.";
  const auto lines = LogLines();
  // Once at the end of the engine's update, once when the dialog is destroyed.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), first), 2);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), second), 2);
  // The engine's success text is logged once, while the two run-again lines each appear twice.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "VTX UPDATED"), 1);
  // The alert's local number pads an empty setting.
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0]["Local_Code"], "0000");
  EXPECT_EQ(Alerts()[0]["Client_Alert_Sub_Code"], "SUCCESS");
}

}  // namespace
}  // namespace qel::testing
