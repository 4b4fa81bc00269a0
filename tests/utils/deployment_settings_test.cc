/*
 * Checks how LoadDeploymentSettings builds the settings from build defaults and an optional file
 * named from the directory and program name (here /prog/Updater_Deployment.ini), over an in-memory
 * file system. With no file, the built-in defaults apply and the secret fields are empty. Any key
 * in [Deployment] replaces its default, with case ignored in the file name, the section and the
 * keys. A repeated [Deployment] section, a repeated key in it, or a file that cannot be read
 * raises an error. Numeric bounds that are not a positive whole number within int range fall back
 * to their own defaults, one field at a time.
 */
#include "utils/deployment_settings.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "testing/fakes/fake_files.h"

namespace qel {
namespace {

class DeploymentSettingsTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so every test starts with no files; within a test,
  // AddFile on the same path replaces the content, which the loops below rely on.
  testing::FakeFiles files_;
};

TEST_F(DeploymentSettingsTest, MissingFileGivesBuildDefaultsAndNoSecrets) {
  const DeploymentSettings settings = LoadDeploymentSettings(files_, "/prog/", "Updater");
  const DeploymentSettings defaults = DefaultDeploymentSettings();
  // Only the form of the defaults is checked here, so these lines hold whatever values the build
  // gives.
  EXPECT_FALSE(defaults.UpdateServerHost.empty());
  EXPECT_FALSE(defaults.WebServerHost.empty());
  EXPECT_TRUE(defaults.SupportServerBaseURL.starts_with("http://"));
  EXPECT_NE(defaults.SupportEmailAddress.find('@'), std::string::npos);
  EXPECT_FALSE(defaults.SupportPhoneNumber.empty());
  EXPECT_EQ(settings.UpdateServerHost, defaults.UpdateServerHost);
  EXPECT_EQ(settings.SupportEmailAddress, defaults.SupportEmailAddress);
  // Every secret field defaults to empty; the numeric limits below are pinned to exact values, so
  // changing a default breaks this test.
  EXPECT_EQ(settings.CryptoPassphrase, "");
  EXPECT_EQ(settings.AlertValidationValue, "");
  EXPECT_EQ(settings.AlertAckText, "");
  EXPECT_EQ(settings.CryptoKeyHex, "");
  EXPECT_EQ(settings.CACertificates, "");
  EXPECT_EQ(settings.HttpTimeoutMs, 90000);
  EXPECT_EQ(settings.MaxConfigurationBytes, 1048576);
  EXPECT_EQ(settings.MaxReplyBytes, 1048576);
  EXPECT_EQ(settings.RequestDeadlineMs, 60000);
  EXPECT_EQ(settings.MinBytesPerSecond, 1024);
  EXPECT_EQ(settings.LowSpeedWindowMs, 30000);
}

// Settings that cannot be used end the run before it starts: taken for
// missing ones, they would drop the signing key without a word.
TEST_F(DeploymentSettingsTest, SettingsThatCannotBeTakenAsTheySayAreRefused) {
  // `what` labels a failure, `text` is the whole file, and `problem` is a part of the expected
  // message, found with find because the messages do not all share one prefix.
  struct Case {
    const char* what;
    const char* text;
    const char* problem;
  };
  // The first case repeats the section in another case with a different section between them; the
  // second repeats a key in another case with blanks around '=', and the empty first value still
  // counts as an occurrence.
  const Case cases[] = {
      {"a second section", "[Deployment]\r\nUpdateServerHost=a\r\n[Other]\r\n[deployment]\r\nUpdateSigningPublicKey=k\r\n",
       "The deployment settings cannot be used: The section [Deployment] in /prog/Updater_Deployment.ini stands more "
       "than once"},
      {"a key twice", "[Deployment]\r\nUpdateSigningPublicKey=\r\nupdatesigningpublickey = k\r\n",
       "The key updatesigningpublickey of [Deployment] in /prog/Updater_Deployment.ini stands more than once"},
  };
  // Each case writes its own content over the path before loading, so no case sees what the last
  // one left.
  for (const Case& c : cases) {
    files_.AddFile("/prog/Updater_Deployment.ini", c.text);
    try {
      LoadDeploymentSettings(files_, "/prog/", "Updater");
      ADD_FAILURE() << c.what << ": taken";
    } catch (const Exception& error) {
      EXPECT_NE(error.Message().find(c.problem), std::string::npos) << c.what << ": " << error.Message();
    }
  }
  // The same key in other sections, and other sections twice, are no one's concern.
  files_.AddFile("/prog/Updater_Deployment.ini",
                 "[Notes]\r\nUpdateServerHost=x\r\n[Deployment]\r\nUpdateServerHost=a\r\n[Notes]\r\nA=1\r\n");
  // Repeats outside [Deployment] are ignored, and the [Notes] value for UpdateServerHost does not
  // leak into the result.
  EXPECT_EQ(LoadDeploymentSettings(files_, "/prog/", "Updater").UpdateServerHost, "a");
}

TEST_F(DeploymentSettingsTest, UnreadableSettingsAreNotTakenForMissingOnes) {
  files_.AddFile("/prog/Updater_Deployment.ini", "[Deployment]\r\nUpdateSigningPublicKey=k\r\n");
  // The file exists but reading it fails; this must raise, unlike a missing file, which quietly
  // gives the defaults.
  files_.FailReadsOf("/prog/Updater_Deployment.ini");
  EXPECT_THROW(LoadDeploymentSettings(files_, "/prog/", "Updater"), Exception);
}

TEST_F(DeploymentSettingsTest, FileOverridesEverySetting) {
  // File name, section and one key (httptimeoutms) differ in case from the names the loader asks
  // for, and they are still found.
  files_.AddFile("/prog/updater_deployment.INI",
                 "[deployment]\r\n"
                 "UpdateServerHost=127.0.0.1:8080\r\n"
                 "WebServerHost=web.test\r\n"
                 "SupportServerBaseURL=http://127.0.0.1:9090\r\n"
                 "SupportEmailAddress=help@test\r\n"
                 "SupportPhoneNumber=555\r\n"
                 "CryptoPassphrase=Fourteen chars\r\n"
                 "AlertValidationValue=1234567890123456\r\n"
                 "AlertAckText=ACK123\r\n"
                 "CACertificates=/etc/ca.pem\r\n"
                 "httptimeoutms=2500\r\n"
                 "CryptoKeyHex=000102030405060708090a0b0c0d0e0f\r\n"
                 "MaxConfigurationBytes=65536\r\n"
                 "MaxReplyBytes=4096\r\n"
                 "RequestDeadlineMs=1500\r\n"
                 "MinBytesPerSecond=10\r\n"
                 "LowSpeedWindowMs=2000\r\n");
  // The directory is given with no trailing slash here, while the other tests pass "/prog/"; both
  // must reach the same file.
  const DeploymentSettings settings = LoadDeploymentSettings(files_, "/prog", "Updater");
  EXPECT_EQ(settings.UpdateServerHost, "127.0.0.1:8080");
  EXPECT_EQ(settings.WebServerHost, "web.test");
  EXPECT_EQ(settings.SupportServerBaseURL, "http://127.0.0.1:9090");
  EXPECT_EQ(settings.SupportEmailAddress, "help@test");
  EXPECT_EQ(settings.SupportPhoneNumber, "555");
  EXPECT_EQ(settings.CryptoPassphrase, "Fourteen chars");
  EXPECT_EQ(settings.AlertValidationValue, "1234567890123456");
  EXPECT_EQ(settings.AlertAckText, "ACK123");
  EXPECT_EQ(settings.CACertificates, "/etc/ca.pem");
  EXPECT_EQ(settings.HttpTimeoutMs, 2500);
  EXPECT_EQ(settings.CryptoKeyHex, "000102030405060708090a0b0c0d0e0f");
  EXPECT_EQ(settings.MaxConfigurationBytes, 65536);
  EXPECT_EQ(settings.MaxReplyBytes, 4096);
  EXPECT_EQ(settings.RequestDeadlineMs, 1500);
  EXPECT_EQ(settings.MinBytesPerSecond, 10);
  EXPECT_EQ(settings.LowSpeedWindowMs, 2000);
}

// An empty value counts as unset and keeps the default, and a key under [Other] is not read as a
// deployment setting.
TEST_F(DeploymentSettingsTest, EmptyValueAndOtherSectionKeepDefaults) {
  files_.AddFile("/prog/Updater_Deployment.ini",
                 "[Other]\r\nWebServerHost=wrong\r\n[Deployment]\r\nUpdateServerHost=\r\n");
  const DeploymentSettings settings = LoadDeploymentSettings(files_, "/prog/", "Updater");
  EXPECT_EQ(settings.UpdateServerHost, DefaultDeploymentSettings().UpdateServerHost);
  EXPECT_EQ(settings.WebServerHost, DefaultDeploymentSettings().WebServerHost);
}

TEST_F(DeploymentSettingsTest, BadTimeoutFallsBackToDefault) {
  // Each kind of bad text (a word, zero, a negative, a fraction, a number beyond int) must give
  // the 90000 ms default, not a clamped or partly parsed value.
  for (const char* bad : {"abc", "0", "-5", "1.5", "99999999999"}) {
    files_.AddFile("/prog/Updater_Deployment.ini", std::string("[Deployment]\r\nHttpTimeoutMs=") + bad + "\r\n");
    EXPECT_EQ(LoadDeploymentSettings(files_, "/prog/", "Updater").HttpTimeoutMs, 90000) << bad;
  }
}

TEST_F(DeploymentSettingsTest, BadBoundsFallBackToTheirDefaults) {
  struct Bound {
    const char* key;
    // A pointer to a data member lets one loop check every bound against its own default;
    // `settings.*bound.field` reads that member.
    int DeploymentSettings::*field;
    int default_value;
  };
  const Bound bounds[] = {
      {"MaxConfigurationBytes", &DeploymentSettings::MaxConfigurationBytes, 1048576},
      {"MaxReplyBytes", &DeploymentSettings::MaxReplyBytes, 1048576},
      {"RequestDeadlineMs", &DeploymentSettings::RequestDeadlineMs, 60000},
      {"MinBytesPerSecond", &DeploymentSettings::MinBytesPerSecond, 1024},
      {"LowSpeedWindowMs", &DeploymentSettings::LowSpeedWindowMs, 30000},
  };
  for (const Bound& bound : bounds) {
    // These are the same bad values as the time-out test; each file holds only the one key, so any
    // other field keeps its default.
    for (const char* bad : {"abc", "0", "-5", "1.5", "99999999999"}) {
      files_.AddFile("/prog/Updater_Deployment.ini",
                     std::string("[Deployment]\r\n") + bound.key + "=" + bad + "\r\n");
      EXPECT_EQ(LoadDeploymentSettings(files_, "/prog/", "Updater").*bound.field, bound.default_value)
          << bound.key << "=" << bad;
    }
  }
}

TEST_F(DeploymentSettingsTest, DownloadAttemptsIsReadAndKeepsThreeForValuesThatAreNoCount) {
  // With no file present the count is 3; the cases below show that zero, negatives, words and an
  // empty value also keep 3, while any positive count is taken as written.
  EXPECT_EQ(LoadDeploymentSettings(files_, "/prog/", "Updater").DownloadAttempts, 3);
  const std::pair<const char*, int> cases[] = {{"1", 1}, {"5", 5}, {"0", 3}, {"-2", 3}, {"two", 3}, {"", 3}};
  for (const auto& [value, expected] : cases) {
    files_.AddFile("/prog/Updater_Deployment.ini", std::string("[Deployment]\r\nDownloadAttempts=") + value + "\r\n");
    EXPECT_EQ(LoadDeploymentSettings(files_, "/prog/", "Updater").DownloadAttempts, expected) << value;
  }
}

}  // namespace
}  // namespace qel
