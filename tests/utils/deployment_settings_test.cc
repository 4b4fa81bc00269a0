#include "utils/deployment_settings.h"

#include <gtest/gtest.h>

#include "testing/fakes/fake_files.h"

namespace qel {
namespace {

class DeploymentSettingsTest : public ::testing::Test {
 protected:
  testing::FakeFiles files_;
};

TEST_F(DeploymentSettingsTest, MissingFileGivesBuildDefaultsAndNoSecrets) {
  const DeploymentSettings settings = LoadDeploymentSettings(files_, "/prog/", "Updater");
  const DeploymentSettings defaults = DefaultDeploymentSettings();
  EXPECT_FALSE(defaults.UpdateServerHost.empty());
  EXPECT_FALSE(defaults.WebServerHost.empty());
  EXPECT_TRUE(defaults.SupportServerBaseURL.starts_with("http://"));
  EXPECT_NE(defaults.SupportEmailAddress.find('@'), std::string::npos);
  EXPECT_FALSE(defaults.SupportPhoneNumber.empty());
  EXPECT_EQ(settings.UpdateServerHost, defaults.UpdateServerHost);
  EXPECT_EQ(settings.SupportEmailAddress, defaults.SupportEmailAddress);
  EXPECT_EQ(settings.CryptoPassphrase, "");
  EXPECT_EQ(settings.AlertValidationValue, "");
  EXPECT_EQ(settings.AlertAckText, "");
  EXPECT_EQ(settings.CryptoKeyHex, "");
  EXPECT_EQ(settings.CACertificates, "");
  EXPECT_EQ(settings.HttpTimeoutMs, 90000);
}

TEST_F(DeploymentSettingsTest, FileOverridesEverySetting) {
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
                 "CryptoKeyHex=000102030405060708090a0b0c0d0e0f\r\n");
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
}

TEST_F(DeploymentSettingsTest, EmptyValueAndOtherSectionKeepDefaults) {
  files_.AddFile("/prog/Updater_Deployment.ini",
                 "[Other]\r\nWebServerHost=wrong\r\n[Deployment]\r\nUpdateServerHost=\r\n");
  const DeploymentSettings settings = LoadDeploymentSettings(files_, "/prog/", "Updater");
  EXPECT_EQ(settings.UpdateServerHost, DefaultDeploymentSettings().UpdateServerHost);
  EXPECT_EQ(settings.WebServerHost, DefaultDeploymentSettings().WebServerHost);
}

TEST_F(DeploymentSettingsTest, BadTimeoutFallsBackToDefault) {
  for (const char* bad : {"abc", "0", "-5", "1.5", "99999999999"}) {
    files_.AddFile("/prog/Updater_Deployment.ini", std::string("[Deployment]\r\nHttpTimeoutMs=") + bad + "\r\n");
    EXPECT_EQ(LoadDeploymentSettings(files_, "/prog/", "Updater").HttpTimeoutMs, 90000) << bad;
  }
}

}  // namespace
}  // namespace qel
