#include "platform/posix/posix_files.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "platform/error.h"
#include "testing/fakes/fake_files.h"
#include "testing/net/temp_dir.h"

namespace qel::platform {
namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// One implementation of Files with an existing, empty root folder.
class FilesUnderTest {
 public:
  virtual ~FilesUnderTest() = default;
  virtual Files& files() = 0;
  virtual std::string root() = 0;
  virtual void MakeDirectory(const std::string& path) = 0;
};

class OnDisk final : public FilesUnderTest {
 public:
  Files& files() override { return files_; }
  std::string root() override { return folder_.path(); }
  void MakeDirectory(const std::string& path) override { fs::create_directories(path); }

 private:
  net::TempDir folder_;
  PosixFiles files_;
};

class InMemory final : public FilesUnderTest {
 public:
  InMemory() { files_.AddDirectory("/root"); }
  Files& files() override { return files_; }
  std::string root() override { return "/root"; }
  void MakeDirectory(const std::string& path) override { files_.AddDirectory(path); }

 private:
  testing::FakeFiles files_;
};

struct Implementation {
  const char* name;
  std::function<std::unique_ptr<FilesUnderTest>()> make;
};

// The contract of Files, run against the real files and the fake alike.
class FilesContractTest : public ::testing::TestWithParam<Implementation> {
 protected:
  void SetUp() override {
    under_test_ = GetParam().make();
    root_ = under_test_->root();
  }
  Files& files() { return under_test_->files(); }
  std::string At(const std::string& name) { return root_ + "/" + name; }
  void Write(const std::string& name, std::string_view content) { files().WriteAtomically(At(name), content); }

  std::unique_ptr<FilesUnderTest> under_test_;
  std::string root_;
};

TEST_P(FilesContractTest, ResolvePathFindsNamesInAnyCase) {
  Write("qelUpdaterStarter.exe", "x");
  under_test_->MakeDirectory(At("admin/client"));
  Write("admin/client/Install.INI", "[Settings]");

  EXPECT_EQ(files().ResolvePath(At("qelUpdaterStarter.exe")), At("qelUpdaterStarter.exe"));
  EXPECT_EQ(files().ResolvePath(At("qelupdaterstarter.exe")), At("qelUpdaterStarter.exe"));
  EXPECT_EQ(files().ResolvePath(root_ + "\\Admin\\Client\\install.ini"), At("admin/client/Install.INI"));
  EXPECT_EQ(files().ResolvePath(root_ + "/ADMIN/client/new.ini"), At("admin/client/new.ini"));
  EXPECT_EQ(files().ResolvePath(root_ + "\\Nowhere\\Deeper\\x.ini"), At("Nowhere/Deeper/x.ini"));
  EXPECT_EQ(files().ResolvePath(root_ + "/admin/"), At("admin/"));
}

TEST_P(FilesContractTest, OperationsResolveTheirPaths) {
  under_test_->MakeDirectory(At("Admin"));
  Write("Admin/Setup.exe", "MZ");
  EXPECT_TRUE(files().FileExists(root_ + "\\admin\\setup.EXE"));
  EXPECT_TRUE(files().DirectoryExists(At("ADMIN")));
  EXPECT_FALSE(files().FileExists(At("admin")));
  EXPECT_FALSE(files().DirectoryExists(At("admin/setup.exe")));
  EXPECT_EQ(files().ReadAll(root_ + "\\ADMIN\\SETUP.exe"), "MZ");
}

TEST_P(FilesContractTest, WriteAtomicallyCreatesAndReplaces) {
  Write("a.ini", "first");
  Write("a.ini", "second, longer");
  Write("a.ini", "3");
  EXPECT_EQ(files().ReadAll(At("a.ini")), "3");
  EXPECT_THROW(Write("missing-folder/a.ini", "x"), Exception);
}

TEST_P(FilesContractTest, AppendCreatesThenAppends) {
  files().Append(At("u.log"), "one\r\n");
  files().Append(At("u.log"), "two\r\n");
  EXPECT_EQ(files().ReadAll(At("u.log")), "one\r\ntwo\r\n");
}

TEST_P(FilesContractTest, CreateEmptiesAndWritesAsItGoes) {
  Write("Temp", "old content");
  auto out = files().Create(At("Temp"));
  EXPECT_EQ(files().ReadAll(At("Temp")), "");
  out->Write("abc");
  out->Write("def");
  out->Close();
  EXPECT_EQ(files().ReadAll(At("Temp")), "abcdef");
  EXPECT_THROW(files().Create(At("nowhere/Temp")), Exception);
}

TEST_P(FilesContractTest, OpenReadsAtOffsets) {
  Write("v.bin", "0123456789");
  auto in = files().Open(At("v.bin"));
  EXPECT_EQ(in->Size(), 10u);
  EXPECT_EQ(in->ReadAt(2, 3), "234");
  EXPECT_EQ(in->ReadAt(8, 5), "89");
  EXPECT_EQ(in->ReadAt(20, 5), "");
  EXPECT_THROW(files().Open(At("none.bin")), Exception);
}

// A pin holds the file it opened: a new file put in its name's place
// (WriteAtomically renames one over it) changes nothing read through it.
TEST_P(FilesContractTest, PinKeepsReadingTheFileItOpenedWhateverComesToItsName) {
  Write("Setup.exe", "verified program");
  const auto pinned = files().Pin(At("setup.EXE"));
  EXPECT_EQ(pinned->Path(), At("Setup.exe"));
  Write("Setup.exe", "planted");
  EXPECT_EQ(pinned->Size(), 16u);
  EXPECT_EQ(pinned->ReadAt(0, 100), "verified program");
  EXPECT_EQ(pinned->ReadAt(9, 4), "prog");
  EXPECT_EQ(files().ReadAll(At("Setup.exe")), "planted");
}

TEST_P(FilesContractTest, PinRefusesWhatIsNoRegularFile) {
  under_test_->MakeDirectory(At("folder"));
  EXPECT_THAT([&] { files().Pin(At("none.exe")); }, ThrowsMessage<Exception>(HasSubstr("none.exe")));
  EXPECT_THAT([&] { files().Pin(At("folder")); }, ThrowsMessage<Exception>(HasSubstr("folder")));
}

TEST_P(FilesContractTest, MissingFileRaisesWithItsName) {
  EXPECT_THAT([&] { files().ReadAll(At("none.ini")); }, ThrowsMessage<Exception>(HasSubstr("none.ini")));
}

TEST_P(FilesContractTest, DeleteRemovesFilesOnly) {
  Write("x", "1");
  under_test_->MakeDirectory(At("folder"));
  EXPECT_TRUE(files().Delete(At("X")));
  EXPECT_FALSE(files().FileExists(At("x")));
  EXPECT_FALSE(files().Delete(At("x")));
  EXPECT_FALSE(files().Delete(At("folder")));
  EXPECT_TRUE(files().DirectoryExists(At("folder")));
}

TEST_P(FilesContractTest, FileNamesInListsTheFilesOfOneFolderOnly) {
  Write("a.ini", "1");
  Write("B.exe", "2");
  under_test_->MakeDirectory(At("folder"));
  Write("folder/inner", "3");
  std::vector<std::string> names = files().FileNamesIn(root_ + "/");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"B.exe", "a.ini"}));
  EXPECT_EQ(files().FileNamesIn(At("missing/")), std::vector<std::string>{});
}

TEST_P(FilesContractTest, ReplacePutsTheFileInTheTargetsPlaceUnderItsExistingName) {
  Write("Temp", "new");
  Write("Setup.exe", "old");
  files().Replace(At("Temp"), At("setup.EXE"));
  EXPECT_EQ(files().ReadAll(At("Setup.exe")), "new");
  EXPECT_FALSE(files().FileExists(At("Temp")));
  EXPECT_EQ(files().ResolvePath(At("SETUP.exe")), At("Setup.exe")) << "one file, under the name it had";

  Write("Temp", "kept");
  under_test_->MakeDirectory(At("folder"));
  EXPECT_THROW(files().Replace(At("Temp"), At("folder")), Exception);
  EXPECT_THROW(files().Replace(At("Temp"), At("no-folder/x")), Exception);
  EXPECT_THROW(files().Replace(At("missing"), At("other")), Exception);
  EXPECT_EQ(files().ReadAll(At("Temp")), "kept");
  EXPECT_FALSE(files().FileExists(At("other")));
}

TEST_P(FilesContractTest, ModificationTimeOnlyForExistingFiles) {
  Write("x", "1");
  EXPECT_TRUE(files().ModificationTime(At("X")).has_value());
  EXPECT_FALSE(files().ModificationTime(At("y")).has_value());
}

TEST_P(FilesContractTest, CurrentDirectoryMakesBareNamesRelative) {
  const std::string before = files().CurrentDirectory();
  Write("Contact.ini", "[MAIN]");
  ASSERT_TRUE(files().SetCurrentDirectory(root_));
  EXPECT_EQ(files().CurrentDirectory(), root_);
  EXPECT_EQ(files().ReadAll("contact.ini"), "[MAIN]");
  EXPECT_FALSE(files().SetCurrentDirectory(At("missing")));
  EXPECT_EQ(files().CurrentDirectory(), root_);
  ASSERT_TRUE(files().SetCurrentDirectory(before));
}

TEST_P(FilesContractTest, MakeExecutableNeedsAFile) {
  Write("tool", "#!/bin/sh\n");
  files().MakeExecutable(At("TOOL"));
  EXPECT_THROW(files().MakeExecutable(At("none")), Exception);
}

INSTANTIATE_TEST_SUITE_P(Implementations, FilesContractTest,
                         ::testing::Values(Implementation{"Posix", [] { return std::make_unique<OnDisk>(); }},
                                           Implementation{"Fake", [] { return std::make_unique<InMemory>(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

class PosixFilesTest : public ::testing::Test {
 protected:
  static mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }
  std::string At(const std::string& name) { return folder_.path() + "/" + name; }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.path())) names.push_back(entry.path().filename());
    return names;
  }

  net::TempDir folder_;
  PosixFiles files_;
};

// A write that runs out of room, as on a full disk: the file size limit
// makes write() fail with EFBIG part way through.
TEST_F(PosixFilesTest, FailedAtomicWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  const std::string target = At("Updater_Local.ini");
  files_.WriteAtomically(target, "SERVERPATH=old\r\n");

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit {1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      files_.WriteAtomically(target, std::string(64 * 1024, 'x'));
    } catch (const Exception&) {
      ::_exit(0);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not raise";
  EXPECT_EQ(files_.ReadAll(target), "SERVERPATH=old\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"Updater_Local.ini"});
}

TEST_F(PosixFilesTest, AtomicWriteKeepsPermissionBits) {
  const std::string target = At("params.ini");
  files_.WriteAtomically(target, "a");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  files_.WriteAtomically(target, "b");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(), std::vector<std::string>{"params.ini"});
}

TEST_F(PosixFilesTest, WritesNeverFollowAPlantedSymbolicLink) {
  net::TempDir outside;
  const std::string victim = outside.path() + "/victim";
  std::ofstream(victim) << "outside";
  fs::create_symlink(victim, At("Updater.log"));
  fs::create_symlink(victim, At("Temp"));

  EXPECT_THROW(files_.Append(At("Updater.log"), "log line\r\n"), Exception);
  EXPECT_THROW(files_.Create(At("Temp")), Exception);
  files_.WriteAtomically(At("Temp"), "replaced");

  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside");
  EXPECT_FALSE(fs::is_symlink(At("Temp"))) << "the atomic write replaces the link itself";
}

TEST_F(PosixFilesTest, ALockHasOneHolderAtATime) {
  auto first = files_.TryLock(At("Updater.lock"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(files_.TryLock(At("Updater.lock")), nullptr);
  first.reset();
  EXPECT_NE(files_.TryLock(At("updater.LOCK")), nullptr) << "released, and found ignoring case";
  fs::create_symlink(At("Updater.lock"), At("link.lock"));
  EXPECT_THROW(files_.TryLock(At("link.lock")), Exception);
}

TEST_F(PosixFilesTest, AbandonedTemporariesOfTheNamedFilesAreRemovedAndNothingElse) {
  for (const char* name : {".Updater_Local.ini.tmp4242-0", ".UpdaterParams.ini.tmp17-3", ".hidden", "keep.ini.tmp1-2",
                           ".note.tmp", "Updater_Local.ini", ".user.txt.tmp1-2", ".updater_local.ini.tmp1-1"}) {
    std::ofstream(At(name)) << "x";
  }
  files_.RemoveAbandonedTemporaries(folder_.path(), {"Updater_Local.ini", "UpdaterParams.ini"});
  auto names = Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", ".note.tmp", ".updater_local.ini.tmp1-1", ".user.txt.tmp1-2",
                                             "Updater_Local.ini", "keep.ini.tmp1-2"}));
}

TEST_F(PosixFilesTest, SameFileIsTheFileANameLeadsTo) {
  std::ofstream(At("Updater_Deployment.ini")) << "x";
  std::ofstream(At("other.ini")) << "x";
  fs::create_hard_link(At("Updater_Deployment.ini"), At("hard.ini"));
  fs::create_symlink(At("Updater_Deployment.ini"), At("soft.ini"));
  const std::string deployment = At("Updater_Deployment.ini");
  EXPECT_TRUE(files_.IsSameFile(At("updater_deployment.INI"), deployment)) << "found ignoring case";
  EXPECT_TRUE(files_.IsSameFile(At("hard.ini"), deployment));
  EXPECT_TRUE(files_.IsSameFile(At("soft.ini"), deployment));
  EXPECT_FALSE(files_.IsSameFile(At("other.ini"), deployment));
  EXPECT_FALSE(files_.IsSameFile(At("missing.ini"), At("missing.ini")));
}

TEST_F(PosixFilesTest, FileNamesInLeavesOutSymbolicLinks) {
  std::ofstream(At("real")) << "x";
  fs::create_symlink(At("real"), At("link"));
  EXPECT_EQ(files_.FileNamesIn(folder_.path() + "/"), std::vector<std::string>{"real"});
}

// A pipe planted at the name would block an open for reading until a
// writer came.
TEST_F(PosixFilesTest, PinRefusesAPipeWithoutWaitingForAWriter) {
  ASSERT_EQ(::mkfifo(At("setup").c_str(), 0600), 0);
  EXPECT_THAT([&] { files_.Pin(At("setup")); },
              ThrowsMessage<Exception>("Cannot open " + At("setup") + ": not a regular file"));
}

TEST_F(PosixFilesTest, MakeExecutableGivesExecuteWhereReadingIsAllowed) {
  struct Case {
    mode_t before;
    mode_t after;
  };
  const Case cases[] = {{0640, 0750}, {0644, 0755}, {0600, 0700}, {0200, 0300}, {0755, 0755}};
  const std::string tool = At("tool");
  files_.WriteAtomically(tool, "#!/bin/sh\n");
  for (const Case& c : cases) {
    ASSERT_EQ(::chmod(tool.c_str(), c.before), 0);
    files_.MakeExecutable(tool);
    EXPECT_EQ(ModeOf(tool), c.after) << std::oct << c.before;
  }
}

TEST_F(PosixFilesTest, ReplaceKeepsTheReplacedFilesModeAndANewFileItsOwn) {
  files_.WriteAtomically(At("Program"), "old");
  ASSERT_EQ(::chmod(At("Program").c_str(), 0755), 0);
  files_.WriteAtomically(At("Temp"), "new");
  ASSERT_EQ(::chmod(At("Temp").c_str(), 0644), 0);
  files_.Replace(At("Temp"), At("program"));
  EXPECT_EQ(ModeOf(At("Program")), 0755u) << "a replaced program stays runnable";

  files_.WriteAtomically(At("Temp"), "data");
  ASSERT_EQ(::chmod(At("Temp").c_str(), 0640), 0);
  files_.Replace(At("Temp"), At("data.txt"));
  EXPECT_EQ(ModeOf(At("data.txt")), 0640u);
}

TEST_F(PosixFilesTest, ModificationTimeIsLocalTime) {
  const std::string file = At("stamp");
  files_.WriteAtomically(file, "x");
  struct tm local {};
  local.tm_year = 2021 - 1900;
  local.tm_mon = 5;
  local.tm_mday = 15;
  local.tm_hour = 12;
  local.tm_min = 34;
  local.tm_sec = 56;
  local.tm_isdst = -1;
  const struct timespec times[2] = {{::mktime(&local), 250000000}, {::mktime(&local), 250000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  using namespace std::chrono;
  const LocalTime expected = local_days{year{2021} / June / 15} + hours{12} + minutes{34} + seconds{56} +
                             milliseconds{250};
  EXPECT_EQ(files_.ModificationTime(file), expected);
}

TEST_F(PosixFilesTest, ProgramFileIsTheRunningTestProgram) {
  const std::string program = files_.ProgramFile();
  EXPECT_EQ(fs::path(program).filename(), "platform_tests");
  EXPECT_TRUE(files_.FileExists(program));
}

TEST_F(PosixFilesTest, ResolvePathPrefersTheExactNameAndIsStableAmongCaseTwins) {
  files_.WriteAtomically(At("Install.ini"), "1");
  // Through Files the second name would resolve to the first file.
  fs::copy_file(At("Install.ini"), At("INSTALL.INI"));
  EXPECT_EQ(files_.ResolvePath(At("Install.ini")), At("Install.ini"));
  EXPECT_EQ(files_.ResolvePath(At("INSTALL.INI")), At("INSTALL.INI"));
  EXPECT_EQ(files_.ResolvePath(At("install.ini")), At("INSTALL.INI"));
}

TEST_F(PosixFilesTest, ResolvePathSeesChangesByThisObjectAndByOthers) {
  PosixFiles other;
  struct Step {
    const char* change;
    std::function<void()> make;
    const char* name;
    const char* resolved;
  };
  const Step steps[] = {
      {"written here", [&] { files_.WriteAtomically(At("Setup.exe"), "1"); }, "SETUP.EXE", "Setup.exe"},
      {"created by another object", [&] { other.Create(At("Readme.TXT"))->Close(); }, "readme.txt", "Readme.TXT"},
      {"created outside", [&] { std::ofstream(At("Data.BIN")) << "x"; }, "data.bin", "Data.BIN"},
      {"replaced here", [&] { files_.Replace(At("data.bin"), At("setup.EXE")); }, "DATA.BIN", "DATA.BIN"},
      {"kept its name", [] {}, "setup.exe", "Setup.exe"},
      {"deleted by another object", [&] { EXPECT_TRUE(other.Delete(At("README.txt"))); }, "README.TXT", "README.TXT"},
      {"renamed outside", [&] { fs::rename(At("Setup.exe"), At("Tool.exe")); }, "setup.exe", "setup.exe"},
      {"renamed to", [] {}, "TOOL.EXE", "Tool.exe"},
      {"case twin made outside", [&] { fs::copy_file(At("Tool.exe"), At("TOOL.exe")); }, "tool.EXE", "TOOL.exe"},
      {"case twin deleted here", [&] { EXPECT_TRUE(files_.Delete(At("TOOL.exe"))); }, "tool.exe", "Tool.exe"},
      {"created here", [&] { files_.Create(At("Temp"))->Close(); }, "TEMP", "Temp"},
      {"moved here", [&] { files_.Replace(At("temp"), At("New.dll")); }, "new.DLL", "New.dll"},
      {"moved away", [] {}, "temp", "temp"},
      {"appended here", [&] { files_.Append(At("Updater.log"), "line"); }, "updater.LOG", "Updater.log"},
      {"deleted outside", [&] { fs::remove(At("Updater.log")); }, "updater.log", "updater.log"},
  };
  for (const Step& step : steps) {
    step.make();
    EXPECT_EQ(files_.ResolvePath(At(step.name)), At(step.resolved)) << step.change;
  }
  EXPECT_EQ(files_.FolderListings(), 1u);
}

// The steps of placing downloaded files, in a folder that holds many others.
TEST_F(PosixFilesTest, PlacingManyNewFilesReadsTheFolderOnce) {
  for (int i = 0; i < 2000; ++i) std::ofstream(At("Other" + std::to_string(i) + ".dat")) << "x";
  for (int i = 0; i < 100; ++i) {
    const std::string number = std::to_string(i);
    if (files_.FileExists(At("temp"))) files_.Delete(At("temp"));
    auto scratch = files_.Create(At("Temp"));
    scratch->Write(number);
    scratch->Close();
    files_.Replace(At("Temp"), files_.ResolvePath(At("New" + number + ".dll")));
    ASSERT_EQ(files_.ReadAll(At("NEW" + number + ".DLL")), number);
  }
  EXPECT_FALSE(files_.FileExists(At("temp")));
  EXPECT_EQ(Names().size(), 2100u);
  EXPECT_EQ(files_.FolderListings(), 1u);
}

}  // namespace
}  // namespace qel::platform
