// Which names an entry of the server configuration may give, on every
// system alike.
#include "configuration/entry_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configuration/program_files.h"

namespace qel::configuration {
namespace {

// One rule on every system: a name that Windows would read as another file,
// a device, a stream or a pattern is refused on Linux too.
TEST(ServerIniNamesTest, OnlyPlainNamesOfTheProgramFolderAreSafe) {
  struct Case {
    const char* name;
    bool safe;
  };
  const Case cases[] = {
      {"setup.exe", true},
      {"VantrellExpressScriptUpdater.exe", true},
      {"my file.txt", true},
      {" leading blank.txt", true},
      {"..hidden", true},
      {"a..b", true},
      {"CONSOLE.txt", true},
      {"com10.txt", true},
      {"nul1.txt", true},
      {"lpt.txt", true},
      {"my~file.txt", true},
      {"x~1y.txt", true},
      {"~", true},
      {"r\xc3\xa9sum\xc3\xa9.txt", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../evil", false},
      {"..\\evil.exe", false},
      {"sub/file", false},
      {"/etc/passwd", false},
      {"\\\\server\\share\\x", false},
      {"C:evil.exe", false},
      {"c:\\windows\\x.exe", false},
      {"bad\tname", false},
      {"bad\x7fname", false},
      {"say\"hi\".exe", false},
      // Wildcards to Windows' lookups, streams, pipes.
      {"a<b.txt", false},
      {"a>b.txt", false},
      {"setup.exe:payload", false},
      {"a|b", false},
      {"what?.txt", false},
      {"*.exe", false},
      // Windows drops a trailing dot or blank.
      {"VantrellExpressUpdater_Deployment.ini.", false},
      {"setup.exe ", false},
      {"setup.exe. .", false},
      // Devices, with any extension and in any case.
      {"CON", false},
      {"con.txt", false},
      {"Prn.log", false},
      {"aux", false},
      {"NUL.tar.gz", false},
      {"NUL .txt", false},
      {"com1.txt", false},
      {"COM9", false},
      {"com0.ini", false},
      {"LPT1", false},
      {"lpt9.txt", false},
      {"COM\xc2\xb9.txt", false},
      {"lpt\xc2\xb3", false},
      {"CONIN$", false},
      {"conout$.txt", false},
      // Short names of other files.
      {"PROGRA~1", false},
      {"VANTRE~1.INI", false},
      {"setup~12.exe", false},
      {"a.b~3.c", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeServerFileName(c.name), c.safe) << "'" << c.name << "'";
}

TEST(ServerIniNamesTest, TheProgramsOwnNamesAreNotAnEntrysToGive) {
  const std::vector<std::string> own = OwnStateFileNames("VantrellExpressUpdater", "qelUpdateStarterNew");
  struct Case {
    const char* name;
    bool permitted;
  };
  const Case cases[] = {
      {"setup.exe", true},
      {"temp.ini", true},
      {"temp123456.ini", true},
      {"Temperature", true},
      {"Temp.patches", true},
      {"keep.ini.tmp1-2", true},
      {"VantrellExpressUpdater.exe", true},
      {"libeay32.dll", true},
      // Scratch files and the temporaries of atomic saves.
      {"Temp", false},
      {"TEMP", false},
      {"temp.PATCH", false},
      {"temp123.ini", false},
      {"temp123.ini.sig", false},
      {"TEMP7.INI.SIG", false},
      {"temp99999.ini.sig", false},
      {".VantrellExpressUpdater_Local.ini.tmp4242-0", false},
      {".anything.tmp1-2", false},
      // State files, in any case.
      {"VantrellExpressUpdater_Local.ini", false},
      {"qelupdatestarternew_local.INI", false},
      {"VantrellExpressUpdater_Deployment.ini", false},
      {"VantrellExpressUpdater.log", false},
      {"VantrellExpressUpdater.lock", false},
      {"VantrellExpressUpdater.scratch", false},
      {"VantrellExpressUpdaterParams.ini", false},
      // What the program loads.
      {"VantrellExpressUpdaterView.so", false},
      {"VERSION.dll", false},
      {"msftedit.DLL", false},
      // Unsafe in itself.
      {"com1.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPermittedEntryName(c.name, own), c.permitted) << "'" << c.name << "'";
}

}  // namespace
}  // namespace qel::configuration
