/*
 * Checks the update report helpers: zero-padding of the local number, mapping an error's text to a
 * user caption, the banner strings, and the report BuildUpdateReport assembles. The fixture pins
 * the version and modification time of the starter, program and vercheck files, plus the
 * installer's SpecialBuild string, so the report's header lines have fixed expected text. The
 * remaining tests remove or break one of these inputs and check the fallback line that appears in
 * its place.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/error.h"
#include "product/update_report.h"
#include "tests/product/product_fixture.h"

namespace qel::testing {
namespace {

using std::chrono::hours;
using std::chrono::local_days;
using std::chrono::minutes;

platform::LocalTime At(int year, unsigned month, unsigned day, hours h = hours{0}, minutes m = minutes{0}) {
  // Midnight on the given calendar day plus the given hours and minutes; the defaults give
  // midnight exactly.
  return platform::LocalTime{local_days{std::chrono::year{year} / month / day}} + h + m;
}

// Leading zeros pad up to four characters, for example "42" to "0042" and "" to "0000". Longer
// input is returned unchanged.
TEST(PaddedLocalNumberTest, ZerosAreAddedUpToFourCharacters) {
  EXPECT_EQ(PaddedLocalNumber("7"), "0007");
  EXPECT_EQ(PaddedLocalNumber("42"), "0042");
  EXPECT_EQ(PaddedLocalNumber(""), "0000");
  EXPECT_EQ(PaddedLocalNumber("1234"), "1234");
  EXPECT_EQ(PaddedLocalNumber("12345"), "12345");
}

// The rows are tried in order and the first match chooses the caption. "Host not found" lands on
// the missing-file caption because that row comes before the connection row. A null error gives
// the generic caption.
TEST(ClassifyUpdateErrorTest, FirstMatchingRowDecides) {
  const std::string email = "help@q.test";
  const std::string slow =
      "There was a problem updating.\r\nThe update server took too long to respond.\r\nPlease contact \r\nhelp@q.test.";
  const std::string missing =
      "There was a problem updating.\r\nThe update file could not be found on the server.\r\nPlease contact "
      "\r\nhelp@q.test.";
  const std::string connecting =
      "There was a problem updating.\r\nTrouble connecting to the update server.\r\nPlease contact \r\nhelp@q.test.";
  const std::string problem = "There was a problem updating.\r\nPlease contact \r\nhelp@q.test.";
  struct Case {
    const char* message;
    // A reference to one of the caption strings above, which outlive the array.
    const std::string& caption;
  };
  const Case cases[] = {
      {"Connection timed out", slow},
      {"Read TIMEOUT after 90000 ms", slow},
      {"Host not found", missing},  // the second row comes before the third
      {"LocalNumber not found in existing Admin\\Client\\install.ini", missing},
      {"HTTP/1.1 404 Missing", missing},
      {"Unable to get file at location: \"x\"", missing},
      {"Synapse TCP/IP Socket error 10061: Connection refused", connecting},
      {"No connection to internet.", connecting},
      {"could not resolve", connecting},
      {"Network is down", connecting},
      {"Problem with configuration file.", problem},
  };
  for (const Case& c : cases) {
    const Exception error(c.message);
    EXPECT_EQ(ClassifyUpdateErrorText(&error, email), c.caption) << c.message;
  }
  EXPECT_EQ(ClassifyUpdateErrorText(nullptr, email), problem);
}

// Each banner wraps its title and message in CRLF, so it can be appended directly after the
// report's last header line.
TEST(ReportBannerTest, BannersOpenAndCloseWithLineBreaks) {
  EXPECT_EQ(PreparationFailureBanner("m"), "\r\n*** FAILURE DOWNLOADING/LOADING SERVER INI ***\r\nm\r\n");
  EXPECT_EQ(ExceptionBanner("m"), "\r\n*** EXCEPTION ***\r\nm\r\n");
  EXPECT_EQ(UnhandledExceptionBanner("m"), "\r\n*** UNHANDLED APPLICATION EXCEPTION ***\r\nm\r\n");
  EXPECT_STREQ(kUpdateFailureBanner, "\r\n*** FAILURE DETECTED IN UpdateNow (UpdateStatus/ErrorUpdating) ***\r\n");
}

class UpdateReportTest : public ProductTest {
 protected:
  UpdateReportTest() {
    fakes_.files.SetModificationTime(kStarter, At(2024, 3, 4, hours{5}, minutes{6}));
    fakes_.versions.SetVersion(kProgramFile, 4, 1, 0, 7);
    // A time with no clock part is written as the date alone, as the expected "02/01/2024" line
    // shows.
    fakes_.files.SetModificationTime(kProgramFile, At(2024, 2, 1));  // midnight: the date alone
    AddVersionedFile("/inst/Admin/vercheck.exe", 3, 0, 0, 1);
    fakes_.files.SetModificationTime("/inst/Admin/vercheck.exe", At(2023, 12, 24, hours{23}, minutes{59}));
    fakes_.versions.SetString(kInstaller, "SpecialBuild", "UPDATER");
  }
};

// Header lines come in a fixed order. CurrentVer is taken from FILE0VERSION, PastVer and LocalNum
// from the arguments, and XE10 from the installer's SpecialBuild. Three tool lines give version
// and month/day/year time, and the installation id is lower-cased. Then come the banner, the log
// heading and each log line with CRLF.
TEST_F(UpdateReportTest, NineHeaderLinesAndTheIdentityThenBannerAndLog) {
  ProductDialog& dialog = PreparedDialog();
  dialog.ServerIniList().Add("FILE0VERSION=7.4.0.0");
  dialog.LocalIniList().Add("INSTALLATIONID=00112233445566778899AABBCCDDEEFF");
  dialog.LogStrings()->Clear();
  dialog.LogStrings()->Add("first line");
  dialog.LogStrings()->Add("second line");
  EXPECT_EQ(dialog.BuildUpdateReport("7.3.0.0", "0042", ExceptionBanner("boom")),
            "CurrentVer=7.4.0.0\r\n"
            "PastVer=7.3.0.0\r\n"
            "LocalNum=0042\r\n"
            "ProgCode=VT EXPRESS\r\n"
            "UnionCode=KARU\r\n"
            "XE10=True\r\n"
            "Updater Starter Vers=2.2.2.5 03/04/2024 05:06:00\r\n"
            "Vantrell Updater Vers=4.1.0.7 02/01/2024\r\n"
            "Vercheck Version=3.0.0.1 12/24/2023 23:59:00\r\n"
            "InstallationId=00112233445566778899aabbccddeeff\r\n"
            "\r\n*** EXCEPTION ***\r\nboom\r\n"
            "**** UPDATER LOG ****\r\n"
            "first line\r\nsecond line\r\n");
}

TEST_F(UpdateReportTest, VercheckFallsBackToTheAppFolder) {
  fakes_.files.Delete("/inst/Admin/vercheck.exe");
  AddVersionedFile("/inst/App/VERCHECK.EXE", 3, 1, 0, 0);
  fakes_.files.SetModificationTime("/inst/App/VERCHECK.EXE", At(2022, 1, 2, hours{3}));
  ProductDialog& dialog = PreparedDialog();
  const std::string report = dialog.BuildUpdateReport("", "", "");
  EXPECT_NE(report.find("\r\nVercheck Version=3.1.0.0 01/02/2022 03:00:00\r\n"), std::string::npos) << report;

  fakes_.files.Delete("/inst/App/VERCHECK.EXE");
  const std::string without = dialog.BuildUpdateReport("", "", "");
  EXPECT_NE(without.find("\r\nVercheck Version=0.0.0.0 12/30/1899\r\n"), std::string::npos) << without;
}

// A failed version read of the installer gives XE10=False rather than an error in the report,
// while GetVersionInfoString itself throws. An entry without FILE0VERSION leaves CurrentVer empty.
// An empty banner puts the log heading straight after the id.
TEST_F(UpdateReportTest, MissingValuesAndVersionStrings) {
  fakes_.versions.SetFailure(kInstaller, "no version information");
  ProductDialog& dialog = PreparedDialog();
  dialog.ServerIniList().Add("FILE0NAME=a.exe");
  dialog.LocalIniList().Add("INSTALLATIONID=0123456789abcdef0123456789abcdef");
  const std::string report = dialog.BuildUpdateReport("", "0000", "");
  EXPECT_TRUE(report.starts_with("CurrentVer=\r\nPastVer=\r\nLocalNum=0000\r\n")) << report;
  EXPECT_NE(report.find("\r\nXE10=False\r\n"), std::string::npos);
  EXPECT_NE(report.find("\r\nVercheck Version=3.0.0.1 12/24/2023 23:59:00\r\n"
                        "InstallationId=0123456789abcdef0123456789abcdef\r\n**** UPDATER LOG ****\r\n"),
            std::string::npos);
  EXPECT_THROW(dialog.GetVersionInfoString(kInstaller, "SpecialBuild"), Exception);
}

// XE10 is True only for the exact string "UPDATER". "Updater 2" gives False, and an absent string
// such as FileDescription reads as empty.
TEST_F(UpdateReportTest, SpecialBuildOtherThanUpdaterIsNoUpdaterBuild) {
  fakes_.versions.SetString(kInstaller, "SpecialBuild", "Updater 2");
  ProductDialog& dialog = PreparedDialog();
  EXPECT_NE(dialog.BuildUpdateReport("", "", "").find("\r\nXE10=False\r\n"), std::string::npos);
  EXPECT_EQ(dialog.GetVersionInfoString(kInstaller, "SpecialBuild"), "Updater 2");
  EXPECT_EQ(dialog.GetVersionInfoString(kInstaller, "FileDescription"), "");
}

}  // namespace
}  // namespace qel::testing
