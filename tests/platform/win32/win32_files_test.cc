#include "platform/win32/win32_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include "platform/error.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_processes.h"
#include "tests/platform/win32/test_support.h"

namespace qel::platform {
namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

class Win32FilesTest : public ::testing::Test {
 protected:
  std::string At(const std::string& name) { return folder_.File(name); }
  void Write(const std::string& name, std::string_view content) { files_.WriteAtomically(At(name), content); }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FsPath(folder_.Path()))) {
      names.push_back(Utf8FromWide(entry.path().filename().native()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  DWORD AttributesOf(const std::string& name) { return ::GetFileAttributesW(WideFromUtf8(At(name)).c_str()); }
  void SetAttributes(const std::string& name, DWORD attributes) {
    ASSERT_TRUE(::SetFileAttributesW(WideFromUtf8(At(name)).c_str(), attributes));
  }
  // A symbolic link `name` to `target`; false when the system lets this
  // user make none (Windows without developer mode or the privilege), or
  // reports success but makes none (Wine 8).
  bool MakeLink(const std::string& name, const std::string& target) {
    return ::CreateSymbolicLinkW(WideFromUtf8(At(name)).c_str(), WideFromUtf8(target).c_str(),
                                 SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0 &&
           AttributesOf(name) != INVALID_FILE_ATTRIBUTES && (AttributesOf(name) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }

  TempFolder folder_;
  Win32Files files_;
};

TEST_F(Win32FilesTest, ResolvePathUsesTheSystemsSeparatorThroughout) {
  struct Case {
    const char* path;
    const char* resolved;
  };
  const Case cases[] = {
      {"C:/Program Files/Vantrell/", R"(C:\Program Files\Vantrell\)"},
      {R"(C:\app\Admin/Client\install.ini)", R"(C:\app\Admin\Client\install.ini)"},
      {"//server/share/x.exe", R"(\\server\share\x.exe)"},
      {"Utils/Contact.ini", R"(Utils\Contact.ini)"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(files_.ResolvePath(c.path), c.resolved) << c.path;
}

TEST_F(Win32FilesTest, OperationsTakeEitherSeparatorAndAnyCase) {
  ASSERT_TRUE(fs::create_directory(FsPath(At("Admin"))));
  Write("Admin/Setup.exe", "MZ");
  EXPECT_TRUE(files_.FileExists(folder_.Path() + "/admin/setup.EXE"));
  EXPECT_TRUE(files_.DirectoryExists(At("ADMIN")));
  EXPECT_FALSE(files_.FileExists(At("admin")));
  EXPECT_FALSE(files_.DirectoryExists(At("admin\\setup.exe")));
  EXPECT_EQ(files_.ReadAll(folder_.Path() + "/ADMIN\\SETUP.exe"), "MZ");
  EXPECT_THAT([&] { files_.ReadAll(At("none.ini")); },
              ThrowsMessage<Exception>(StartsWith("Cannot open " + At("none.ini") + ": ")));
}

TEST_F(Win32FilesTest, WriteAtomicallyCreatesAndReplacesLeavingNoTemporaryFile) {
  Write("a.ini", "first");
  Write("a.ini", "second, longer");
  Write("A.INI", "3");
  Write("\xC3\xA9t\xC3\xA9.ini", "unicode name");
  EXPECT_EQ(files_.ReadAll(At("a.ini")), "3");
  EXPECT_EQ(ReadFileBytes(At("\xC3\xA9t\xC3\xA9.ini")), "unicode name");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.ini", "\xC3\xA9t\xC3\xA9.ini"}));
  EXPECT_THROW(Write("missing-folder/a.ini", "x"), Exception);
}

TEST_F(Win32FilesTest, FailedAtomicWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  struct Case {
    const char* obstacle;
    std::function<UniqueHandle()> make;
  };
  const std::string target = At("Updater_Local.ini");
  const Case cases[] = {
      {"a read-only target",
       [&] {
         SetAttributes("Updater_Local.ini", FILE_ATTRIBUTE_READONLY);
         return UniqueHandle();
       }},
      {"a target another program holds open without letting it go",
       [&] {
         return UniqueHandle(::CreateFileW(WideFromUtf8(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
       }},
  };
  for (const Case& c : cases) {
    files_.WriteAtomically(target, "SERVERPATH=old\r\n");
    {
      const UniqueHandle obstacle = c.make();
      EXPECT_THROW(files_.WriteAtomically(target, "SERVERPATH=new\r\n"), Exception) << c.obstacle;
    }
    SetAttributes("Updater_Local.ini", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(files_.ReadAll(target), "SERVERPATH=old\r\n") << c.obstacle;
    EXPECT_EQ(Names(), std::vector<std::string>{"Updater_Local.ini"}) << c.obstacle;
  }
}

TEST_F(Win32FilesTest, AppendAndCreateWriteAsTheyGo) {
  files_.Append(At("u.log"), "one\r\n");
  files_.Append(At("U.LOG"), "two\r\n");
  EXPECT_EQ(files_.ReadAll(At("u.log")), "one\r\ntwo\r\n");

  Write("Temp", "old content");
  auto out = files_.Create(At("temp"));
  EXPECT_EQ(files_.ReadAll(At("Temp")), "") << "emptied at once";
  out->Write("abc");
  EXPECT_EQ(files_.ReadAll(At("Temp")), "abc") << "written as it goes";
  out->Write("def");
  out->Close();
  EXPECT_EQ(files_.ReadAll(At("Temp")), "abcdef");
  EXPECT_THROW(out->Write("more"), Exception);
  EXPECT_THROW(files_.Create(At("nowhere/Temp")), Exception);
  EXPECT_THROW(files_.Append(At("nowhere/u.log"), "x"), Exception);
}

TEST_F(Win32FilesTest, OpenReadsAtOffsets) {
  Write("v.bin", "0123456789");
  auto in = files_.Open(At("V.bin"));
  EXPECT_EQ(in->Size(), 10u);
  EXPECT_EQ(in->ReadAt(2, 3), "234");
  EXPECT_EQ(in->ReadAt(8, 5), "89");
  EXPECT_EQ(in->ReadAt(20, 5), "");
  EXPECT_THROW(files_.Open(At("none.bin")), Exception);
}

TEST_F(Win32FilesTest, DeleteRemovesFilesOnly) {
  Write("x", "1");
  ASSERT_TRUE(fs::create_directory(FsPath(At("folder"))));
  EXPECT_TRUE(files_.Delete(At("X")));
  EXPECT_FALSE(files_.FileExists(At("x")));
  EXPECT_FALSE(files_.Delete(At("x")));
  EXPECT_FALSE(files_.Delete(At("folder")));
  EXPECT_TRUE(files_.DirectoryExists(At("folder")));
}

TEST_F(Win32FilesTest, FileNamesInListsTheFilesOfOneFolderOnly) {
  Write("a.ini", "1");
  Write("B.exe", "2");
  ASSERT_TRUE(fs::create_directory(FsPath(At("folder"))));
  Write("folder/inner", "3");
  const bool linked = MakeLink("link", At("a.ini"));
  std::vector<std::string> names = files_.FileNamesIn(folder_.Path() + "\\");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"B.exe", "a.ini"})) << (linked ? "with a link" : "without a link");
  EXPECT_EQ(files_.FileNamesIn(folder_.Path()).size(), 2u) << "without the final separator";
  EXPECT_EQ(files_.FileNamesIn(At("missing/")), std::vector<std::string>{});
}

TEST_F(Win32FilesTest, ReplaceTakesTheTargetsPlaceUnderItsNameWithItsAttributes) {
  Write("Setup.exe", "old");
  SetAttributes("Setup.exe", FILE_ATTRIBUTE_HIDDEN);
  Write("Temp", "new");
  files_.Replace(At("Temp"), At("setup.EXE"));
  EXPECT_EQ(files_.ReadAll(At("Setup.exe")), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"Setup.exe"}) << "one file, under the name it had";
  EXPECT_NE(AttributesOf("Setup.exe") & FILE_ATTRIBUTE_HIDDEN, 0u) << "the replaced file's attributes";

  Write("Temp", "data");
  SetAttributes("Temp", FILE_ATTRIBUTE_HIDDEN);
  files_.Replace(At("Temp"), At("Data.txt"));
  EXPECT_NE(AttributesOf("Data.txt") & FILE_ATTRIBUTE_HIDDEN, 0u) << "a new name keeps the moved file's";
  files_.FlushReplacements();
}

TEST_F(Win32FilesTest, ReplaceRaisesAndKeepsTheSourceWhenItCannot) {
  Write("Temp", "kept");
  ASSERT_TRUE(fs::create_directory(FsPath(At("folder"))));
  for (const char* target : {"folder", "no-folder\\x"}) {
    EXPECT_THAT([&] { files_.Replace(At("Temp"), At(target)); },
                ThrowsMessage<Exception>(StartsWith("Cannot replace " + At(target) + ": ")));
  }
  EXPECT_THROW(files_.Replace(At("missing"), At("other")), Exception);
  EXPECT_EQ(files_.ReadAll(At("Temp")), "kept");
  EXPECT_FALSE(files_.FileExists(At("other")));
}

TEST_F(Win32FilesTest, ModificationTimeIsLocalTime) {
  using namespace std::chrono;
  const LocalTime stamp = local_days{year{2021} / June / 15} + hours{12} + minutes{34} + seconds{56} + milliseconds{250};
  Write("stamp", "x");
  const SYSTEMTIME local = ToSystemTime(stamp);
  SYSTEMTIME utc{};
  FILETIME when{};
  ASSERT_TRUE(::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
  ASSERT_TRUE(::SystemTimeToFileTime(&utc, &when));
  {
    const UniqueHandle file(::CreateFileW(WideFromUtf8(At("stamp")).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(::SetFileTime(file.Get(), nullptr, nullptr, &when));
  }
  EXPECT_EQ(files_.ModificationTime(At("STAMP")), stamp);
  EXPECT_EQ(files_.ModificationTime(At("none")), std::nullopt);
}

TEST_F(Win32FilesTest, ProgramFileIsTheRunningTestProgram) {
  const std::string program = files_.ProgramFile();
  EXPECT_EQ(program.substr(program.rfind('\\') + 1), "win32_platform_tests.exe");
  EXPECT_TRUE(files_.FileExists(program));
}

TEST_F(Win32FilesTest, CurrentDirectoryMakesBareNamesRelative) {
  const std::string before = files_.CurrentDirectory();
  Write("Contact.ini", "[MAIN]");
  ASSERT_TRUE(files_.SetCurrentDirectory(folder_.Path() + "/"));
  EXPECT_EQ(files_.CurrentDirectory(), folder_.Path());
  EXPECT_EQ(files_.ReadAll("contact.ini"), "[MAIN]");
  files_.WriteAtomically("bare.ini", "here");
  EXPECT_EQ(ReadFileBytes(At("bare.ini")), "here");
  EXPECT_FALSE(files_.SetCurrentDirectory(At("missing")));
  EXPECT_EQ(files_.CurrentDirectory(), folder_.Path());
  ASSERT_TRUE(files_.SetCurrentDirectory(before));
}

TEST_F(Win32FilesTest, MakeExecutableNeedsAFile) {
  Write("tool.exe", "MZ");
  files_.MakeExecutable(At("TOOL.exe"));
  EXPECT_THAT([&] { files_.MakeExecutable(At("none.exe")); },
              ThrowsMessage<Exception>(StartsWith("Cannot make executable " + At("none.exe") + ": ")));
}

TEST_F(Win32FilesTest, ALockHasOneHolderAtATime) {
  auto first = files_.TryLock(At("Updater.lock"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(files_.TryLock(At("Updater.lock")), nullptr);
  EXPECT_EQ(Win32Files().TryLock(At("UPDATER.lock")), nullptr) << "another object, another name case";
  first.reset();
  EXPECT_NE(files_.TryLock(At("updater.LOCK")), nullptr) << "released";
  EXPECT_THROW(files_.TryLock(At("missing/x.lock")), Exception);
}

// Whether `path` opens with `access`, sharing everything.
bool Opens(const std::string& path, DWORD access) {
  return UniqueHandle(::CreateFileW(WideFromUtf8(path).c_str(), access,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr))
      .Valid();
}

bool Moves(const std::string& from, const std::string& to) {
  return ::MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

// While a pin holds a file no way of putting other bytes at its name works;
// each works again once it is released. Reading stays open to all.
TEST_F(Win32FilesTest, APinHoldsTheFileAgainstWritesRenamesAndDeletes) {
  Write("Setup.exe", "verified");
  Write("Other.exe", "planted");
  const std::string setup = At("Setup.exe");
  struct Attempt {
    const char* what;
    std::function<bool()> succeeds;
  };
  const Attempt attempts[] = {
      {"open for writing", [&] { return Opens(setup, GENERIC_WRITE); }},
      {"open for deleting", [&] { return Opens(setup, DELETE); }},
      {"rename", [&] { return Moves(setup, At("moved.exe")); }},
      {"move another file over it", [&] { return Moves(At("Other.exe"), setup); }},
      {"delete", [&] { return ::DeleteFileW(WideFromUtf8(setup).c_str()) != 0; }},
  };

  auto pinned = files_.Pin(folder_.Path() + "/setup.EXE");
  EXPECT_EQ(pinned->Path(), At("setup.EXE"));
  for (const Attempt& attempt : attempts) EXPECT_FALSE(attempt.succeeds()) << attempt.what << " while held";
  EXPECT_THROW(Write("Setup.exe", "planted"), Exception);
  EXPECT_THROW(files_.Replace(At("Other.exe"), setup), Exception);
  EXPECT_EQ(pinned->Size(), 8u);
  EXPECT_EQ(pinned->ReadAt(0, 100), "verified");
  EXPECT_EQ(files_.ReadAll(setup), "verified");

  pinned.reset();
  for (const Attempt& attempt : attempts) EXPECT_TRUE(attempt.succeeds()) << attempt.what << " once released";
}

TEST_F(Win32FilesTest, PinRefusesWhatIsNoRegularFile) {
  ASSERT_TRUE(fs::create_directory(FsPath(At("folder"))));
  EXPECT_THAT([&] { files_.Pin(At("none.exe")); },
              ThrowsMessage<Exception>(StartsWith("Cannot open " + At("none.exe"))));
  EXPECT_THAT([&] { files_.Pin(At("folder")); }, ThrowsMessage<Exception>(StartsWith("Cannot open " + At("folder"))));
  EXPECT_THAT([&] { files_.Pin("NUL"); }, ThrowsMessage<Exception>(StartsWith("Cannot open NUL")));
}

TEST_F(Win32FilesTest, AProgramStartedWhileTheLockIsHeldDoesNotKeepIt) {
  auto lock = files_.TryLock(At("Updater.lock"));
  ASSERT_NE(lock, nullptr);
  Win32Processes processes;
  const auto child = processes.Start(Quoted(ChildProgram()) + " sleep 20000");
  lock.reset();
  EXPECT_NE(files_.TryLock(At("Updater.lock")), nullptr);
  child->Terminate();
}

TEST_F(Win32FilesTest, WritesNeverFollowAPlantedLink) {
  const TempFolder outside;
  const std::string victim = outside.File("victim");
  std::ofstream(FsPath(victim)) << "outside";
  if (!MakeLink("Updater.log", victim) || !MakeLink("Temp", victim) || !MakeLink("link.lock", victim)) {
    GTEST_SKIP() << "this user may make no symbolic links";
  }
  EXPECT_THAT([&] { files_.Append(At("Updater.log"), "log line\r\n"); },
              ThrowsMessage<Exception>(HasSubstr("link")));
  EXPECT_THROW(files_.Create(At("Temp")), Exception);
  EXPECT_THROW(files_.TryLock(At("link.lock")), Exception);
  files_.WriteAtomically(At("Temp"), "replaced");
  EXPECT_EQ(ReadFileBytes(victim), "outside");
  EXPECT_FALSE(fs::is_symlink(FsPath(At("Temp")))) << "the atomic write replaces the link itself";
}

TEST_F(Win32FilesTest, AbandonedTemporariesOfTheNamedFilesAreRemovedAndNothingElse) {
  for (const char* name : {".Updater_Local.ini.tmp4242-0", ".UpdaterParams.ini.tmp17-3", ".hidden", "keep.ini.tmp1-2",
                           ".note.tmp", "Updater_Local.ini", ".user.txt.tmp1-2"}) {
    std::ofstream(FsPath(At(name))) << "x";
  }
  ASSERT_TRUE(fs::create_directory(FsPath(At(".folder.tmp1-1"))));
  files_.RemoveAbandonedTemporaries(folder_.Path() + "/", {"Updater_Local.ini", "UpdaterParams.ini", "folder"});
  EXPECT_EQ(Names(), (std::vector<std::string>{".folder.tmp1-1", ".hidden", ".note.tmp", ".user.txt.tmp1-2",
                                               "Updater_Local.ini", "keep.ini.tmp1-2"}));
}

TEST_F(Win32FilesTest, SameFileIsTheFileANameLeadsTo) {
  std::ofstream(FsPath(At("Updater_Deployment.ini"))) << "x";
  std::ofstream(FsPath(At("other.ini"))) << "x";
  const std::string deployment = At("Updater_Deployment.ini");
  EXPECT_TRUE(files_.IsSameFile(At("UPDATER_deployment.ini"), deployment)) << "Windows finds names ignoring case";
  EXPECT_FALSE(files_.IsSameFile(At("other.ini"), deployment));
  EXPECT_FALSE(files_.IsSameFile(At("missing.ini"), At("missing.ini")));
}

}  // namespace
}  // namespace qel::platform
