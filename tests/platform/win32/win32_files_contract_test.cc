// The Files contract on the Win32 files.
#include "tests/platform/contracts/files_contract.h"

#include <filesystem>

#include "platform/win32/unique_handle.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_files.h"
#include "tests/platform/win32/test_support.h"

namespace qel::platform::contract {
namespace {

// Gives the shared Files contract tests a Win32Files and two temporary folders: the root and one
// outside it. It also supplies the Win32 ways of making directories, links, stamps and obstacles
// to writing.
class Win32FilesUnderTest final : public FilesUnderTest {
 public:
  Files& files() override { return files_; }
  std::string root() override { return folder_.Path(); }
  std::string outside() override { return outside_.Path(); }
  char separator() override { return '\\'; }
  // The system finds names ignoring case itself.
  bool tells_case_apart() override { return false; }
  bool pins_hold_their_name() override { return true; }
  std::string program_name() override { return "win32_platform_tests.exe"; }

  void MakeDirectory(const std::string& path) override { std::filesystem::create_directories(FsPath(path)); }
  // The contract gives a local time. It is turned into UTC by the current time-zone rules, then
  // into a FILETIME. Only the last-write time is set; the creation and access times stay as they
  // were.
  void SetModificationTime(const std::string& path, LocalTime time) override {
    const SYSTEMTIME local = ToSystemTime(time);
    SYSTEMTIME utc{};
    FILETIME when{};
    ASSERT_TRUE(::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
    ASSERT_TRUE(::SystemTimeToFileTime(&utc, &when));
    // Write-attributes access alone is enough for SetFileTime. The handle closes when the method
    // returns.
    const UniqueHandle file(
        ::CreateFileW(WideFromUtf8(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(::SetFileTime(file.Get(), nullptr, nullptr, &when));
  }
  std::string MakeSymbolicLink(const std::string& link, const std::string& target) override {
    // Returns an empty string when a link was made. Otherwise it returns a reason the contract can
    // report when it skips the link cases.
    if (!::CreateSymbolicLinkW(WideFromUtf8(link).c_str(), WideFromUtf8(target).c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
      return "this user may make no symbolic links (Windows without developer mode or the privilege)";
    }
    // Creation can report success without a link existing, so the reparse-point attribute is
    // checked as well.
    const DWORD attributes = ::GetFileAttributesW(WideFromUtf8(link).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      return "the system reports a symbolic link made but makes none (Wine 8)";
    }
    return "";
  }
  void MakeHardLink(const std::string& link, const std::string& target) override {
    ASSERT_TRUE(::CreateHardLinkW(WideFromUtf8(link).c_str(), WideFromUtf8(target).c_str(), nullptr));
  }
  std::unique_ptr<Files> AnotherObject() override { return std::make_unique<Win32Files>(); }
  std::vector<WriteObstacle> WriteObstacles() override {
    return {
        {"a read-only target",
         [](const std::string& target, const std::function<void()>& write) {
           // Each obstacle puts its block in place, runs the write and reports whether it raised.
           // The read-only attribute is cleared afterwards so the temporary folder can still be
           // removed.
           const std::wstring name = WideFromUtf8(target);
           ::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY);
           const bool raised = Raises(write);
           ::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
           return raised;
         }},
        {"a target another program holds open without letting it go",
         [](const std::string& target, const std::function<void()>& write) {
           // Sharing only reading keeps any writer or replacer out while this handle lives. If the
           // file cannot be opened, the obstacle counts as not raised.
           const UniqueHandle held(::CreateFileW(WideFromUtf8(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                 OPEN_EXISTING, 0, nullptr));
           return held.Valid() && Raises(write);
         }},
    };
  }

 private:
  TempFolder folder_;
  TempFolder outside_;
  Win32Files files_;
};

// Registers this single implementation with the shared contract suite under the name Win32.
INSTANTIATE_TEST_SUITE_P(Implementations, FilesContractTest,
                         ::testing::Values(FilesImplementation{"Win32",
                                                               [] { return std::make_unique<Win32FilesUnderTest>(); }}),
                         FilesImplementationName);

}  // namespace
}  // namespace qel::platform::contract
