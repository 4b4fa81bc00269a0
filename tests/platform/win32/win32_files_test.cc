/*
 * Tests Win32-specific behaviour of Win32Files, each test in a fresh temporary folder. It covers
 * path separators, replacement that keeps the target's name and attributes, and pins that block
 * writes, renames and deletes. It also covers the refusal to pin a device and a lock that a
 * started program must not keep. The fixture lists names straight from the file system, so the
 * checks on names do not rely on the code under test.
 */
#include "platform/win32/win32_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/error.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_processes.h"
#include "tests/platform/win32/test_support.h"

namespace qel::platform {
namespace {

namespace fs = std::filesystem;

using ::testing::StartsWith;
using ::testing::ThrowsMessage;

class Win32FilesTest : public ::testing::Test {
 protected:
  std::string At(const std::string& name) { return folder_.File(name); }
  void Write(const std::string& name, std::string_view content) { files_.WriteAtomically(At(name), content); }
  // Names are sorted so comparisons do not depend on the order of the directory listing.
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
  TempFolder folder_;
  Win32Files files_;
};

TEST_F(Win32FilesTest, ResolvePathUsesTheSystemsSeparatorThroughout) {
  struct Case {
    const char* path;
    const char* resolved;
  };
  // Every "/" becomes "\" and a leading "//" becomes the network-share prefix "\\". An empty path
  // stays empty, and nothing else changes.
  const Case cases[] = {
      {"C:/Program Files/Vantrell/", R"(C:\Program Files\Vantrell\)"},
      {R"(C:\app\Admin/Client\install.ini)", R"(C:\app\Admin\Client\install.ini)"},
      {"//server/share/x.exe", R"(\\server\share\x.exe)"},
      {"Utils/Contact.ini", R"(Utils\Contact.ini)"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(files_.ResolvePath(c.path), c.resolved) << c.path;
}

TEST_F(Win32FilesTest, ReplaceTakesTheTargetsPlaceUnderItsNameWithItsAttributes) {
  Write("Setup.exe", "old");
  SetAttributes("Setup.exe", FILE_ATTRIBUTE_HIDDEN);
  Write("Temp", "new");
  // The target is given in different case. The result must keep the existing file's spelling, so
  // the listing shows one file with its old name.
  files_.Replace(At("Temp"), At("setup.EXE"));
  EXPECT_EQ(files_.ReadAll(At("Setup.exe")), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"Setup.exe"}) << "one file, under the name it had";
  EXPECT_NE(AttributesOf("Setup.exe") & FILE_ATTRIBUTE_HIDDEN, 0u) << "the replaced file's attributes";

  Write("Temp", "data");
  SetAttributes("Temp", FILE_ATTRIBUTE_HIDDEN);
  files_.Replace(At("Temp"), At("Data.txt"));
  // When no file stood at the target, the moved file keeps its own attributes.
  EXPECT_NE(AttributesOf("Data.txt") & FILE_ATTRIBUTE_HIDDEN, 0u) << "a new name keeps the moved file's";
  files_.FlushReplacements();
}

// Whether `path` opens with `access`, sharing everything.
bool Opens(const std::string& path, DWORD access) {
  // The handle closes straight away; only whether the open succeeded matters.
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

  // The pin is taken through "/" and a differently cased name. The path it reports uses "\" but
  // keeps the case as given.
  auto pinned = files_.Pin(folder_.Path() + "/setup.EXE");
  EXPECT_EQ(pinned->Path(), At("setup.EXE"));
  for (const Attempt& attempt : attempts) EXPECT_FALSE(attempt.succeeds()) << attempt.what << " while held";
  // Writing and replacing through Files raise, rather than fail quietly.
  EXPECT_THROW(Write("Setup.exe", "planted"), Exception);
  EXPECT_THROW(files_.Replace(At("Other.exe"), setup), Exception);
  // The pin still reads the bytes it holds; 8 is the length of "verified".
  EXPECT_EQ(pinned->Size(), 8u);
  EXPECT_EQ(pinned->ReadAt(0, 100), "verified");
  EXPECT_EQ(files_.ReadAll(setup), "verified");

  // After release each attempt must succeed, and their order matters. The rename moves Setup.exe
  // away, the next move puts Other.exe at that name, and the delete then removes it.
  pinned.reset();
  for (const Attempt& attempt : attempts) EXPECT_TRUE(attempt.succeeds()) << attempt.what << " once released";
}

TEST_F(Win32FilesTest, PinRefusesADevice) {
  // NUL names a device, not a file. Pinning it raises with a message that names it.
  EXPECT_THAT([&] { files_.Pin("NUL"); }, ThrowsMessage<Exception>(StartsWith("Cannot open NUL")));
}

TEST_F(Win32FilesTest, AProgramStartedWhileTheLockIsHeldDoesNotKeepIt) {
  // A child is started while the lock is held. If the child had inherited the lock's handle, the
  // file would stay locked after the release and the second TryLock would give null.
  auto lock = files_.TryLock(At("Updater.lock"));
  ASSERT_NE(lock, nullptr);
  Win32Processes processes;
  const auto child = processes.Start(Quoted(ChildProgram()) + " sleep 20000");
  lock.reset();
  EXPECT_NE(files_.TryLock(At("Updater.lock")), nullptr);
  // Ends the sleeping child so it does not outlive the test.
  child->Terminate();
}

}  // namespace
}  // namespace qel::platform
