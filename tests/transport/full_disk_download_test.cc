// A listed file's download has no size bound of its own: the disk's is the
// one that ends it, and a full disk must end the download with an error and
// leave no partial file. A file size limit stands in for the full disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/transport/limits_fixture.h"
#include "transport/http_file_downloader.h"

namespace qel {
namespace {

using net::FaultServer;

// How the download ended in the child that ran it.
enum ChildStatus { kEndedCleanly = 0, kNoError = 1, kOtherError = 2, kPartialFileLeft = 3 };

using FullDiskTest = testing::LimitsTest;

TEST_F(FullDiskTest, ListedFileDownloadEndsCleanlyWhenTheDiskIsFull) {
  constexpr std::size_t kListedFileSize = 1 << 20;
  server_.SetScript(FaultServer::CutBody(kListedFileSize, kListedFileSize, FaultServer::Ending::kClose));
  const std::string target = Target("setup.exe");
  // The limit binds the whole process: the download runs in a child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Past the limit a write fails with EFBIG instead of ending the process.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{testing::kTestByteLimit, testing::kTestByteLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    TqelHTTPFileDownloader downloader(test_.platform);
    ChildStatus status = kNoError;
    try {
      downloader.DownloadFile(server_.Url("/setup.exe"), target, nullptr);
    } catch (const Exception& error) {
      status = std::string(error.what()).starts_with("Cannot write") ? kEndedCleanly : kOtherError;
    }
    if (status == kEndedCleanly && std::filesystem::exists(target)) status = kPartialFileLeft;
    ::_exit(status);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kEndedCleanly) << "1: no error, 2: another error, 3: the partial file stayed";
}

}  // namespace
}  // namespace qel
