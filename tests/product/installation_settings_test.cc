#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "product/install_settings.h"
#include "tests/product/product_fixture.h"

namespace qel::testing {
namespace {

using ::testing::ThrowsMessage;

TEST(InstallRootTest, FirstUpdatesComponentIsRemoved) {
  struct Case {
    const char* folder;
    const char* root;
  };
  const Case cases[] = {
      {"/srv/Vantrell/Updates/", "/srv/Vantrell/"},
      {"/srv/Vantrell/updates/", "/srv/Vantrell/"},
      {"C:\\Vantrell\\Updates\\", "C:\\Vantrell\\"},
      {"C:\\Updates\\Vantrell\\Updates\\", "C:\\Vantrell\\Updates\\"},
      {"\\\\srv\\apps\\Vantrell\\UPDATES\\", "\\\\srv\\apps\\Vantrell\\"},
      {"/opt/vantrell/", "/opt/vantrell/"},
      {"/srv/Vantrell/Updates", "/srv/Vantrell/"},
      // Only a whole component: a folder that merely starts with the word stays.
      {"/srv/UpdatesOld/Vantrell/Updates/", "/srv/UpdatesOld/Vantrell/"},
      {"/srv/Vantrell/MyUpdates/", "/srv/Vantrell/MyUpdates/"},
  };
  for (const Case& c : cases) EXPECT_EQ(InstallRootOf(c.folder), c.root) << c.folder;
}

// Only the last extension of the file name gives way to Params.ini: Updater.Test.exe gives
// Updater.TestParams.ini. The dot in the folder v1.2 is ignored, so updater gives
// updaterParams.ini.
TEST(InstallSettingsFileNameTest, ExtensionIsReplacedOrTheNameExtended) {
  EXPECT_EQ(InstallSettingsFileNameOf("C:\\Vantrell\\Updates\\VantrellExpressUpdater.exe"),
            "C:\\Vantrell\\Updates\\VantrellExpressUpdaterParams.ini");
  EXPECT_EQ(InstallSettingsFileNameOf("/inst/Updates/VantrellExpressUpdater"),
            "/inst/Updates/VantrellExpressUpdaterParams.ini");
  EXPECT_EQ(InstallSettingsFileNameOf("/inst/Updates/Updater.Test.exe"), "/inst/Updates/Updater.TestParams.ini");
  EXPECT_EQ(InstallSettingsFileNameOf("/inst/v1.2/updater"), "/inst/v1.2/updaterParams.ini");
}

class InstallationSettingsTest : public ProductTest {};

// All seven keys come out of a single atomic save, and ReadInstallSetting still finds Local_Num
// when asked with a lower-case key.
TEST_F(InstallationSettingsTest, InstallationIsRecordedInTheSettingsFile) {
  ProductDialog& dialog = PreparedDialog();
  EXPECT_EQ(dialog.GetInstallRoot(), "/inst/");
  EXPECT_EQ(dialog.GetInstallSettingsFileName(), kSettingsFile);
  dialog.WriteInstallSettings(dialog.GetInstallSettingsFileName());
  EXPECT_EQ(Setting("VantrellRoot"), "/inst/");
  EXPECT_EQ(Setting("Network_Install"), "1");
  EXPECT_EQ(Setting("Local_Num"), "42");
  EXPECT_EQ(Setting("Applocation"), kInstaller);
  EXPECT_EQ(Setting("Old_File_Version"), "7.3.0.0");
  EXPECT_EQ(Setting("Update_Ready"), "1");
  EXPECT_EQ(Setting("Installer_Message"), "Installation Ready");
  EXPECT_EQ(fakes_.files.AtomicWritesOf(kSettingsFile), 1) << "one save";
  EXPECT_EQ(dialog.ReadInstallSetting("local_num"), "42");
}

TEST_F(InstallationSettingsTest, ServerInisTargetNamesTheInstallerFile) {
  ProductDialog& dialog = PreparedDialog();
  EXPECT_EQ(dialog.GetInstallerFileName(), "VTKARUEXP.exe");
  AddVersionedFile("/inst/Admin/Other.exe", 1, 2, 3, 4);
  // A FILE1TARGET entry in the server INI replaces the default installer. Its upper-case extension
  // still matches Other.exe in the Admin folder, whose version becomes Old_File_Version.
  dialog.ServerIniList().Add("FILE1TARGET=other.EXE");
  dialog.WriteInstallSettings(kSettingsFile);
  EXPECT_EQ(Setting("Applocation"), "/inst/Admin/Other.exe");
  EXPECT_EQ(Setting("Old_File_Version"), "1.2.3.4");
}

TEST_F(InstallationSettingsTest, MissingInstallerCountsAsVersionZero) {
  fakes_.files.Delete(kInstaller);
  ProductDialog& dialog = PreparedDialog();
  dialog.WriteInstallSettings(kSettingsFile);
  EXPECT_EQ(Setting("Old_File_Version"), "0.0.0.0");
}

// Each install.ini lacks a usable LocalNumber: zero, not numeric, absent, or in another section.
// VantrellRoot and Network_Install are already rewritten when the throw comes, while Local_Num and
// every key after it keep their old values.
TEST_F(InstallationSettingsTest, UnknownLocalNumberFailsAndLeavesTheLaterKeysAsTheyWere) {
  const std::string old_settings =
      "[Settings]\r\nVantrellRoot=/old/\r\nNetwork_Install=0\r\nLocal_Num=7\r\nApplocation=/old/a.exe\r\n"
      "Old_File_Version=1.0.0.0\r\nUpdate_Ready=0\r\nInstaller_Message=Busy\r\n";
  for (const std::string install_ini : {"[Settings]\r\nLocalNumber=0\r\n", "[Settings]\r\nLocalNumber=abc\r\n",
                                        "[Settings]\r\nOther=1\r\n", "[Other]\r\nLocalNumber=42\r\n"}) {
    SCOPED_TRACE(install_ini);
    // Both files are reset and a fresh dialog is prepared in each round, so no round sees
    // another's writes.
    fakes_.files.AddFile(kInstallIni, install_ini);
    fakes_.files.AddFile(kSettingsFile, old_settings);
    ProductDialog& dialog = PreparedDialog();
    EXPECT_THAT([&] { dialog.WriteInstallSettings(kSettingsFile); },
                ThrowsMessage<Exception>("LocalNumber not found in existing Admin\\Client\\install.ini"));
    EXPECT_EQ(Setting("VantrellRoot"), "/inst/");
    EXPECT_EQ(Setting("Network_Install"), "1");
    EXPECT_EQ(Setting("Local_Num"), "7");
    EXPECT_EQ(Setting("Applocation"), "/old/a.exe");
    EXPECT_EQ(Setting("Old_File_Version"), "1.0.0.0");
    EXPECT_EQ(Setting("Update_Ready"), "0");
    EXPECT_EQ(Setting("Installer_Message"), "Busy");
  }
}

TEST_F(InstallationSettingsTest, MissingInstallIniIsAnUnknownLocalNumber) {
  fakes_.files.Delete(kInstallIni);
  ProductDialog& dialog = PreparedDialog();
  EXPECT_THROW(dialog.WriteInstallSettings(kSettingsFile), Exception);
}

TEST_F(InstallationSettingsTest, SettingsAreEmptyWhileTheStarterCheckFails) {
  // A missing key reads as empty; once the updater starter is deleted, a newly prepared dialog
  // reads every key as empty.
  fakes_.files.AddFile(kSettingsFile, "[Settings]\r\nLocal_Num=42\r\nOld_File_Version=7.3.0.0\r\n");
  ProductDialog& dialog = PreparedDialog();
  EXPECT_EQ(dialog.ReadInstallSetting("Local_Num"), "42");
  EXPECT_EQ(dialog.ReadInstallSetting("Missing"), "");

  fakes_.files.Delete(kStarter);
  ProductDialog& refused = PreparedDialog();
  EXPECT_EQ(refused.ReadInstallSetting("Local_Num"), "");
  EXPECT_EQ(refused.ReadInstallSetting("Old_File_Version"), "");
}

TEST_F(InstallationSettingsTest, InstallRootComesFromTheProgramFoldersNetworkForm) {
  fakes_.files.SetProgramFile("X:/Vantrell/Updates/VantrellExpressUpdater");
  fakes_.files.AddDirectory("X:/Vantrell/Updates");
  // The program sits on drive X:, which is mapped to a share. The root uses the share form joined
  // with "/", and it is ready after creation alone, without InitializeIt.
  fakes_.network_paths.MapDrive("X:", "\\\\srv\\apps");
  ProductDialog& dialog = MakeDialog();
  EXPECT_EQ(dialog.GetInstallRoot(), "\\\\srv\\apps/Vantrell/");
}

TEST_F(InstallationSettingsTest, FileVersionsAndTimesOfCompanionPrograms) {
  ProductDialog& dialog = PreparedDialog();
  EXPECT_EQ(dialog.GetFileVersionText("qelupdaterstarter.exe"), "2.2.2.5");
  EXPECT_EQ(dialog.GetFileVersionText("missing.exe"), "0.0.0.0");
  EXPECT_EQ(dialog.GetFileVersionText(kInstaller), "7.3.0.0");
  const platform::LocalTime stamp = platform::LocalTime{std::chrono::local_days{
      std::chrono::year{2024} / 5 / 6}} + std::chrono::hours{7};
  fakes_.files.SetModificationTime(kStarter, stamp);
  EXPECT_EQ(dialog.GetFileTimestamp("QELUPDATERSTARTER.EXE"), stamp);
  EXPECT_EQ(dialog.GetFileTimestamp("missing.exe"), platform::kZeroDateTime);
}

TEST_F(InstallationSettingsTest, WorkingFolderIsTheProgramFolder) {
  ProductDialog& dialog = PreparedDialog();
  // The working folder keeps its trailing separator while the current directory is set without
  // one; the Admin folder is given relative to it.
  EXPECT_EQ(dialog.WorkingDir(), kProgramFolder);
  EXPECT_EQ(fakes_.files.CurrentDirectory(), "/inst/Updates");
  EXPECT_EQ(dialog.AdminDir(), "..\\Admin\\");
}

TEST_F(InstallationSettingsTest, WorkingFolderThatCannotBeSetEndsTheRunBeforeAnyDownload) {
  // /gone/Updates is never added as a folder, so setting the working directory fails and Start
  // throws before any HTTP request is made.
  fakes_.files.SetProgramFile("/gone/Updates/VantrellExpressUpdater");
  ProductDialog& dialog = MakeDialog();
  EXPECT_THAT([&] { dialog.Start(); }, ThrowsMessage<Exception>("Unable to set working directory to /gone/Updates/"));
  EXPECT_TRUE(fakes_.http.requests().empty());
}

}  // namespace
}  // namespace qel::testing
