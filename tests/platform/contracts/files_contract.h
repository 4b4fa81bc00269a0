#pragma once

// The contract of Files, one suite for every implementation: each test
// program includes this header once and instantiates the suite with its own
// implementations (FilesContractTest, parameter FilesImplementation).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"

namespace qel::platform::contract {

// A way to make an atomic write fail part way, as a full disk or a file
// held by another program does.
struct WriteObstacle {
  const char* what;
  // Runs `write` (an atomic write of `target`) with the obstacle in place,
  // then clears the obstacle; true when the write raised.
  std::function<bool(const std::string& target, const std::function<void()>& write)> raises;
};

// One implementation of Files, with what the contract needs to set up its
// cases that the interface itself does not offer.
class FilesUnderTest {
 public:
  virtual ~FilesUnderTest() = default;

  virtual Files& files() = 0;
  // An existing empty folder, without a final separator.
  virtual std::string root() = 0;
  // Another existing folder, outside root().
  virtual std::string outside() = 0;
  // The system's path separator, which ResolvePath maps the other one to.
  virtual char separator() = 0;
  // True where names that differ in letter case are different names, so
  // that ResolvePath has to find them.
  virtual bool tells_case_apart() = 0;
  // True where a pinned file's name cannot take another file while the pin
  // holds it (Windows); false where the pin keeps the file it opened while
  // the name may move on (POSIX).
  virtual bool pins_hold_their_name() = 0;
  // The running program's file name; empty when the implementation has no
  // program file of its own.
  virtual std::string program_name() = 0;

  virtual void MakeDirectory(const std::string& path) = 0;
  virtual void SetModificationTime(const std::string& path, LocalTime time) = 0;
  // Makes a symbolic link `link` to `target`: "" once made, or why none
  // can be made here.
  virtual std::string MakeSymbolicLink(const std::string& link, const std::string& target) = 0;
  // A second name `link` of the existing file `target`.
  virtual void MakeHardLink(const std::string& link, const std::string& target) = 0;
  // Another Files object over the same files, as another part of the
  // program (or another copy of it) would hold.
  virtual std::unique_ptr<Files> AnotherObject() = 0;
  virtual std::vector<WriteObstacle> WriteObstacles() = 0;
};

// True when `write` raised qel::Exception.
inline bool Raises(const std::function<void()>& write) {
  try {
    write();
  } catch (const Exception&) {
    return true;
  }
  return false;
}

struct FilesImplementation {
  const char* name;
  std::function<std::unique_ptr<FilesUnderTest>()> make;
};

// Names the implementation in gtest's messages.
inline void PrintTo(const FilesImplementation& implementation, std::ostream* out) { *out << implementation.name; }

inline std::string FilesImplementationName(const ::testing::TestParamInfo<FilesImplementation>& info) {
  return info.param.name;
}

class FilesContractTest : public ::testing::TestWithParam<FilesImplementation> {
 protected:
  void SetUp() override {
    under_test_ = GetParam().make();
    root_ = under_test_->root();
  }

  Files& files() { return under_test_->files(); }
  // `name` ("/" between its components) inside the root folder, spelled
  // with the system's separator.
  std::string At(const std::string& name) {
    std::string path = root_ + under_test_->separator() + name;
    std::replace(path.begin(), path.end(), '/', under_test_->separator());
    return path;
  }
  // What ResolvePath makes of the name `asked` when `existing` is the name
  // on disk that differs from it only in letter case.
  std::string Found(const std::string& asked, const std::string& existing) {
    return At(under_test_->tells_case_apart() ? existing : asked);
  }
  void Write(const std::string& name, std::string_view content) { files().WriteAtomically(At(name), content); }
  // The regular files of the root folder, sorted.
  std::vector<std::string> Names() {
    std::vector<std::string> names = files().FileNamesIn(root_);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<FilesUnderTest> under_test_;
  std::string root_;
};

using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

TEST_P(FilesContractTest, ResolvePathFindsNamesInAnyCase) {
  Write("qelUpdaterStarter.exe", "x");
  under_test_->MakeDirectory(At("admin/client"));
  Write("admin/client/Install.INI", "[Settings]");

  EXPECT_EQ(files().ResolvePath(At("qelUpdaterStarter.exe")), At("qelUpdaterStarter.exe"));
  EXPECT_EQ(files().ResolvePath(At("qelupdaterstarter.exe")), Found("qelupdaterstarter.exe", "qelUpdaterStarter.exe"));
  EXPECT_EQ(files().ResolvePath(root_ + "\\Admin\\Client\\install.ini"),
            Found("Admin/Client/install.ini", "admin/client/Install.INI"));
  EXPECT_EQ(files().ResolvePath(root_ + "/ADMIN/client/new.ini"),
            Found("ADMIN/client/new.ini", "admin/client/new.ini"));
  EXPECT_EQ(files().ResolvePath(root_ + "\\Nowhere\\Deeper\\x.ini"), At("Nowhere/Deeper/x.ini"));
  EXPECT_EQ(files().ResolvePath(root_ + "/admin/"), At("admin/"));
  EXPECT_EQ(files().ReadAll(files().ResolvePath(root_ + "/ADMIN/CLIENT/install.ini")), "[Settings]")
      << "the name found leads to the file";
}

TEST_P(FilesContractTest, OperationsResolveTheirPaths) {
  under_test_->MakeDirectory(At("Admin"));
  Write("Admin/Setup.exe", "MZ");
  EXPECT_TRUE(files().FileExists(root_ + "\\admin\\setup.EXE"));
  EXPECT_TRUE(files().FileExists(root_ + "/admin/setup.EXE"));
  EXPECT_TRUE(files().DirectoryExists(At("ADMIN")));
  EXPECT_FALSE(files().FileExists(At("admin")));
  EXPECT_FALSE(files().DirectoryExists(At("admin/setup.exe")));
  EXPECT_EQ(files().ReadAll(root_ + "\\ADMIN\\SETUP.exe"), "MZ");
  EXPECT_EQ(files().ReadAll(root_ + "/ADMIN\\SETUP.exe"), "MZ");
}

TEST_P(FilesContractTest, WriteAtomicallyCreatesAndReplacesLeavingNoTemporaryFile) {
  Write("a.ini", "first");
  Write("a.ini", "second, longer");
  Write("A.INI", "3");
  Write("\xC3\xA9t\xC3\xA9.ini", "unicode name");
  EXPECT_EQ(files().ReadAll(At("a.ini")), "3");
  EXPECT_EQ(files().ReadAll(At("\xC3\xA9t\xC3\xA9.ini")), "unicode name");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.ini", "\xC3\xA9t\xC3\xA9.ini"}));
  EXPECT_THROW(Write("missing-folder/a.ini", "x"), Exception);
}

TEST_P(FilesContractTest, FailedAtomicWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  const std::string target = At("Updater_Local.ini");
  for (const WriteObstacle& obstacle : under_test_->WriteObstacles()) {
    SCOPED_TRACE(obstacle.what);
    files().WriteAtomically(target, "SERVERPATH=old\r\n");
    EXPECT_TRUE(obstacle.raises(target, [&] { files().WriteAtomically(target, std::string(64 * 1024, 'x')); }))
        << "the write did not raise";
    EXPECT_EQ(files().ReadAll(target), "SERVERPATH=old\r\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"Updater_Local.ini"});
  }
}

TEST_P(FilesContractTest, AppendCreatesThenAppends) {
  files().Append(At("u.log"), "one\r\n");
  files().Append(At("U.LOG"), "two\r\n");
  EXPECT_EQ(files().ReadAll(At("u.log")), "one\r\ntwo\r\n");
  EXPECT_THROW(files().Append(At("nowhere/u.log"), "x"), Exception);
}

TEST_P(FilesContractTest, CreateEmptiesAndWritesAsItGoes) {
  Write("Temp", "old content");
  auto out = files().Create(At("temp"));
  EXPECT_EQ(files().ReadAll(At("Temp")), "") << "emptied at once";
  out->Write("abc");
  EXPECT_EQ(files().ReadAll(At("Temp")), "abc") << "written as it goes";
  out->Write("def");
  out->Close();
  EXPECT_EQ(files().ReadAll(At("Temp")), "abcdef");
  EXPECT_THROW(out->Write("more"), Exception);
  EXPECT_THROW(files().Create(At("nowhere/Temp")), Exception);
}

TEST_P(FilesContractTest, OpenReadsAtOffsets) {
  Write("v.bin", "0123456789");
  auto in = files().Open(At("V.bin"));
  EXPECT_EQ(in->Size(), 10u);
  EXPECT_EQ(in->ReadAt(2, 3), "234");
  EXPECT_EQ(in->ReadAt(8, 5), "89");
  EXPECT_EQ(in->ReadAt(20, 5), "");
  EXPECT_THROW(files().Open(At("none.bin")), Exception);
}

// A pin holds the file it opened: a new file put in its name's place
// (WriteAtomically renames one over it) changes nothing read through it,
// where the name may take one at all.
TEST_P(FilesContractTest, PinKeepsReadingTheFileItOpenedWhateverComesToItsName) {
  Write("Setup.exe", "verified program");
  const auto pinned = files().Pin(At("setup.EXE"));
  EXPECT_EQ(pinned->Path(), Found("setup.EXE", "Setup.exe"));
  if (under_test_->pins_hold_their_name()) {
    EXPECT_THROW(Write("Setup.exe", "planted"), Exception);
  } else {
    Write("Setup.exe", "planted");
  }
  EXPECT_EQ(pinned->Size(), 16u);
  EXPECT_EQ(pinned->ReadAt(0, 100), "verified program");
  EXPECT_EQ(pinned->ReadAt(9, 4), "prog");
  EXPECT_EQ(files().ReadAll(At("Setup.exe")), under_test_->pins_hold_their_name() ? "verified program" : "planted");
}

TEST_P(FilesContractTest, PinRefusesWhatIsNoRegularFile) {
  under_test_->MakeDirectory(At("folder"));
  EXPECT_THAT([&] { files().Pin(At("none.exe")); },
              ThrowsMessage<Exception>(StartsWith("Cannot open " + At("none.exe"))));
  EXPECT_THAT([&] { files().Pin(At("folder")); }, ThrowsMessage<Exception>(StartsWith("Cannot open " + At("folder"))));
}

TEST_P(FilesContractTest, MissingFileRaisesWithItsName) {
  EXPECT_THAT([&] { files().ReadAll(At("none.ini")); },
              ThrowsMessage<Exception>(StartsWith("Cannot open " + At("none.ini") + ": ")));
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
  std::vector<std::string> names = files().FileNamesIn(root_ + under_test_->separator());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"B.exe", "a.ini"}));
  EXPECT_EQ(files().FileNamesIn(root_).size(), 2u) << "without the final separator";
  EXPECT_EQ(files().FileNamesIn(At("missing/")), std::vector<std::string>{});
}

TEST_P(FilesContractTest, FileNamesInLeavesOutSymbolicLinks) {
  Write("real", "x");
  if (const std::string refused = under_test_->MakeSymbolicLink(At("link"), At("real")); !refused.empty()) {
    GTEST_SKIP() << refused;
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"real"});
}

TEST_P(FilesContractTest, WritesNeverFollowAPlantedSymbolicLink) {
  const std::string victim = under_test_->outside() + under_test_->separator() + "victim";
  files().WriteAtomically(victim, "outside");
  for (const char* name : {"Updater.log", "Temp", "link.lock"}) {
    if (const std::string refused = under_test_->MakeSymbolicLink(At(name), victim); !refused.empty()) {
      GTEST_SKIP() << refused;
    }
  }
  EXPECT_THAT([&] { files().Append(At("Updater.log"), "log line\r\n"); }, ThrowsMessage<Exception>(HasSubstr("link")));
  EXPECT_THROW(files().Create(At("Temp")), Exception);
  EXPECT_THROW(files().TryLock(At("link.lock")), Exception);
  files().WriteAtomically(At("Temp"), "replaced");
  EXPECT_EQ(files().ReadAll(victim), "outside");
  EXPECT_EQ(Names(), std::vector<std::string>{"Temp"}) << "the atomic write replaces the link itself with a file";
}

TEST_P(FilesContractTest, ReplacePutsTheFileInTheTargetsPlaceUnderItsExistingName) {
  Write("Temp", "new");
  Write("Setup.exe", "old");
  files().Replace(At("Temp"), At("setup.EXE"));
  EXPECT_EQ(files().ReadAll(At("Setup.exe")), "new");
  EXPECT_FALSE(files().FileExists(At("Temp")));
  EXPECT_EQ(Names(), std::vector<std::string>{"Setup.exe"}) << "one file, under the name it had";
  EXPECT_EQ(files().ResolvePath(At("SETUP.exe")), Found("SETUP.exe", "Setup.exe"));
}

TEST_P(FilesContractTest, ReplaceRaisesAndKeepsTheSourceWhenItCannot) {
  Write("Temp", "kept");
  under_test_->MakeDirectory(At("folder"));
  for (const char* target : {"folder", "no-folder/x"}) {
    EXPECT_THAT([&] { files().Replace(At("Temp"), At(target)); },
                ThrowsMessage<Exception>(StartsWith("Cannot replace " + At(target) + ": ")));
  }
  EXPECT_THROW(files().Replace(At("missing"), At("other")), Exception);
  EXPECT_EQ(files().ReadAll(At("Temp")), "kept");
  EXPECT_FALSE(files().FileExists(At("other")));
}

TEST_P(FilesContractTest, ModificationTimeOnlyForExistingFiles) {
  Write("x", "1");
  EXPECT_TRUE(files().ModificationTime(At("X")).has_value());
  EXPECT_FALSE(files().ModificationTime(At("y")).has_value());
}

TEST_P(FilesContractTest, ModificationTimeIsLocalTime) {
  using namespace std::chrono;
  const LocalTime stamp =
      local_days{year{2021} / June / 15} + hours{12} + minutes{34} + seconds{56} + milliseconds{250};
  Write("stamp", "x");
  under_test_->SetModificationTime(At("stamp"), stamp);
  EXPECT_EQ(files().ModificationTime(At("STAMP")), stamp);
  EXPECT_EQ(files().ModificationTime(At("none")), std::nullopt);
}

TEST_P(FilesContractTest, CurrentDirectoryMakesBareNamesRelative) {
  const std::string before = files().CurrentDirectory();
  Write("Contact.ini", "[MAIN]");
  ASSERT_TRUE(files().SetCurrentDirectory(root_ + under_test_->separator()));
  EXPECT_EQ(files().CurrentDirectory(), root_);
  EXPECT_EQ(files().ReadAll("contact.ini"), "[MAIN]");
  files().WriteAtomically("bare.ini", "here");
  EXPECT_EQ(files().ReadAll(At("bare.ini")), "here");
  EXPECT_FALSE(files().SetCurrentDirectory(At("missing")));
  EXPECT_EQ(files().CurrentDirectory(), root_);
  ASSERT_TRUE(files().SetCurrentDirectory(before));
}

TEST_P(FilesContractTest, MakeExecutableNeedsAFile) {
  Write("tool.exe", "#!/bin/sh\n");
  files().MakeExecutable(At("TOOL.exe"));
  EXPECT_THAT([&] { files().MakeExecutable(At("none.exe")); },
              ThrowsMessage<Exception>(StartsWith("Cannot make executable " + At("none.exe") + ": ")));
}

TEST_P(FilesContractTest, ProgramFileIsTheRunningTestProgram) {
  const std::string name = under_test_->program_name();
  if (name.empty()) GTEST_SKIP() << "this implementation runs in no program file of its own";
  const std::string program = files().ProgramFile();
  EXPECT_EQ(program.substr(program.rfind(under_test_->separator()) + 1), name);
  EXPECT_TRUE(files().FileExists(program));
}

TEST_P(FilesContractTest, ALockHasOneHolderAtATime) {
  auto first = files().TryLock(At("Updater.lock"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(files().TryLock(At("Updater.lock")), nullptr);
  EXPECT_EQ(under_test_->AnotherObject()->TryLock(At("UPDATER.lock")), nullptr) << "another object, another name case";
  first.reset();
  EXPECT_NE(files().TryLock(At("updater.LOCK")), nullptr) << "released, and found ignoring case";
  EXPECT_THROW(files().TryLock(At("missing/x.lock")), Exception);
}

TEST_P(FilesContractTest, AbandonedTemporariesOfTheNamedFilesAreRemovedAndNothingElse) {
  for (const char* name : {".Updater_Local.ini.tmp4242-0", ".UpdaterParams.ini.tmp17-3", ".hidden", "keep.ini.tmp1-2",
                           ".note.tmp", "Updater_Local.ini", ".user.txt.tmp1-2", ".updater_local.ini.tmp1-1"}) {
    Write(name, "x");
  }
  under_test_->MakeDirectory(At(".folder.tmp1-1"));
  files().RemoveAbandonedTemporaries(root_ + under_test_->separator(),
                                     {"Updater_Local.ini", "UpdaterParams.ini", "folder"});
  EXPECT_EQ(Names(), (std::vector<std::string>{".hidden", ".note.tmp", ".updater_local.ini.tmp1-1", ".user.txt.tmp1-2",
                                               "Updater_Local.ini", "keep.ini.tmp1-2"}));
  EXPECT_TRUE(files().DirectoryExists(At(".folder.tmp1-1"))) << "only files are removed";
}

TEST_P(FilesContractTest, SameFileIsTheFileANameLeadsTo) {
  Write("Updater_Deployment.ini", "x");
  Write("other.ini", "x");
  const std::string deployment = At("Updater_Deployment.ini");
  under_test_->MakeHardLink(At("hard.ini"), deployment);
  EXPECT_TRUE(files().IsSameFile(At("updater_deployment.INI"), deployment)) << "found ignoring case";
  EXPECT_TRUE(files().IsSameFile(At("hard.ini"), deployment));
  EXPECT_FALSE(files().IsSameFile(At("other.ini"), deployment));
  EXPECT_FALSE(files().IsSameFile(At("missing.ini"), At("missing.ini")));
}

TEST_P(FilesContractTest, SameFileFollowsASymbolicLink) {
  Write("Updater_Deployment.ini", "x");
  if (const std::string refused = under_test_->MakeSymbolicLink(At("soft.ini"), At("Updater_Deployment.ini"));
      !refused.empty()) {
    GTEST_SKIP() << refused;
  }
  EXPECT_TRUE(files().IsSameFile(At("soft.ini"), At("Updater_Deployment.ini")));
}

}  // namespace qel::platform::contract
