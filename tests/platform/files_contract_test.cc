// The Files contract on the POSIX files and on the fake.
#include "tests/platform/contracts/files_contract.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "platform/posix/posix_files.h"
#include "testing/fakes/fake_files.h"
#include "testing/fakes/files_wrapper.h"
#include "testing/net/temp_dir.h"

namespace qel::platform::contract {
namespace {

namespace fs = std::filesystem;

// A write that runs out of room, as on a full disk: in a child process
// whose file size limit makes write() fail with EFBIG part way through.
bool RaisesOnAFullDisk(const std::function<void()>& write) {
  // The fork confines the lowered file-size limit to the child; a failed fork reports false.
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored so that crossing the 1024-byte soft and hard limit fails the write
    // instead of killing the child.
    const struct rlimit limit {1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(Raises(write) ? 0 : 1);
  }
  int status = 0;
  // True only if the child exited normally with status 0, that is, the write raised; a crash or a
  // signal counts as false.
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class PosixFilesUnderTest final : public FilesUnderTest {
 public:
  Files& files() override { return files_; }
  std::string root() override { return folder_.path(); }
  std::string outside() override { return outside_.path(); }
  char separator() override { return '/'; }
  bool tells_case_apart() override { return true; }
  bool pins_hold_their_name() override { return false; }
  std::string program_name() override { return "platform_tests"; }

  void MakeDirectory(const std::string& path) override { fs::create_directories(path); }
  void SetModificationTime(const std::string& path, LocalTime time) override {
    using namespace std::chrono;
    // Splits LocalTime into calendar fields and time of day for mktime; for example, 02:30:15.250
    // gives tm_hour 2, tm_min 30, tm_sec 15 and 250000000 ns. The factor of 1000000 treats the
    // subseconds as milliseconds.
    const local_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    struct tm local {};
    local.tm_year = static_cast<int>(date.year()) - 1900;
    local.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    local.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    local.tm_hour = static_cast<int>(clock.hours().count());
    local.tm_min = static_cast<int>(clock.minutes().count());
    local.tm_sec = static_cast<int>(clock.seconds().count());
    // -1 lets mktime decide whether daylight saving applies.
    local.tm_isdst = -1;
    const long nanoseconds = static_cast<long>(clock.subseconds().count()) * 1000000;
    // Access time and modification time get the same value.
    const struct timespec times[2] = {{::mktime(&local), nanoseconds}, {::mktime(&local), nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  std::string MakeSymbolicLink(const std::string& link, const std::string& target) override {
    fs::create_symlink(target, link);
    // An empty string means the link was made; the fake returns its reason instead.
    return "";
  }
  void MakeHardLink(const std::string& link, const std::string& target) override { fs::create_hard_link(target, link); }
  // A second PosixFiles reaches the same disk through the operating system.
  std::unique_ptr<Files> AnotherObject() override { return std::make_unique<PosixFiles>(); }
  std::vector<WriteObstacle> WriteObstacles() override {
    return {{"a full disk",
             [](const std::string&, const std::function<void()>& write) { return RaisesOnAFullDisk(write); }}};
  }

 private:
  net::TempDir folder_;
  net::TempDir outside_;
  PosixFiles files_;
};

class FakeFilesUnderTest final : public FilesUnderTest {
 public:
  FakeFilesUnderTest() {
    // The fake starts with its root and outside folders, which the real side gets from temporary
    // folders.
    files_.AddDirectory("/root");
    files_.AddDirectory("/outside");
  }

  Files& files() override { return files_; }
  std::string root() override { return "/root"; }
  std::string outside() override { return "/outside"; }
  char separator() override { return '/'; }
  bool tells_case_apart() override { return true; }
  bool pins_hold_their_name() override { return false; }
  // A test sets the fake's program file.
  std::string program_name() override { return ""; }

  void MakeDirectory(const std::string& path) override { files_.AddDirectory(path); }
  void SetModificationTime(const std::string& path, LocalTime time) override { files_.SetModificationTime(path, time); }
  std::string MakeSymbolicLink(const std::string&, const std::string&) override {
    return "the fake has no symbolic links";
  }
  void MakeHardLink(const std::string& link, const std::string& target) override { files_.AddAlias(link, target); }
  // The fake's files live in one object; another user reaches them through it.
  std::unique_ptr<Files> AnotherObject() override { return std::make_unique<testing::FilesWrapper>(files_); }
  std::vector<WriteObstacle> WriteObstacles() override {
    return {{"a full disk", [this](const std::string&, const std::function<void()>& write) {
               // The fake's full disk is made by failing its next atomic write, then checking that
               // the write raises.
               files_.FailNextAtomicWrite();
               return Raises(write);
             }}};
  }

 private:
  testing::FakeFiles files_;
};

INSTANTIATE_TEST_SUITE_P(
    Implementations, FilesContractTest,
    ::testing::Values(FilesImplementation{"Posix", [] { return std::make_unique<PosixFilesUnderTest>(); }},
                      FilesImplementation{"Fake", [] { return std::make_unique<FakeFilesUnderTest>(); }}),
    FilesImplementationName);

}  // namespace
}  // namespace qel::platform::contract
