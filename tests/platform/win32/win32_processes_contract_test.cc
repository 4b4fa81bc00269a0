// The Processes contract on the Win32 processes.
#include "tests/platform/contracts/processes_contract.h"

#include <algorithm>
#include <filesystem>

#include "platform/win32/unique_handle.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_processes.h"
#include "tests/platform/win32/test_support.h"

namespace qel::platform::contract {
namespace {

// Whether the process `handle` watches has ended; a handle that could not
// be opened watches a process that had gone already.
std::function<bool()> EndOfProcess(UniqueHandle handle) {
  // Shared ownership lets the returned function be copied while the handle stays open until the
  // last copy is gone.
  const auto watched = std::make_shared<UniqueHandle>(std::move(handle));
  // A zero wait only polls, so the function never blocks. A handle that could not be opened counts
  // as an ended process.
  return [watched] { return !watched->Valid() || Ends(*watched, 0); };
}

// Gives the shared Processes contract tests Win32 processes, clock and files, along with the test
// child program and a temporary folder for its records.
class Win32ProcessesUnderTest final : public ProcessesUnderTest {
 public:
  Processes& processes() override { return processes_; }
  Clock& clock() override { return clock_; }
  Files& files() override { return files_; }
  std::string child() override { return ChildProgram(); }
  std::string File(const std::string& name) override {
    std::string path = folder_.File(name);
    // Names given with "/" are turned to "\" so the whole path the child receives uses one
    // separator.
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }
  void MakeDirectory(const std::string& path) override { std::filesystem::create_directories(FsPath(path)); }
  bool runs_programs() override { return true; }
  bool pins_hold_their_name() override { return true; }

  std::function<bool()> EndOf(ChildProcess& child) override {
    // The process id is opened now. If the child has already ended and the id no longer opens, the
    // function reports the child as ended.
    return EndOfProcess(WatchProcess(dynamic_cast<Win32ChildProcess&>(child).process_id()));
  }
  std::function<bool()> EndOfGrandchild(const std::string& record) override {
    // An empty function tells the contract that no grandchild id was recorded within five seconds.
    if (!AppearsSoon(record)) return {};
    return EndOfProcess(WatchGrandchild(record));
  }
  std::int32_t terminated_exit_code() override { return 0; }
  std::string ErrorText(int code) override { return SystemErrorText(static_cast<DWORD>(code)); }
  // Both codes count as not found: a missing program and a missing folder on its path give
  // different codes.
  std::vector<int> not_found_codes() override { return {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND}; }

 private:
  TempFolder folder_;
  Win32Files files_;
  Win32Processes processes_;
  Win32Clock clock_;
};

INSTANTIATE_TEST_SUITE_P(Implementations, ProcessesContractTest,
                         ::testing::Values(ProcessesImplementation{
                             "Win32", [] { return std::make_unique<Win32ProcessesUnderTest>(); }}),
                         ProcessesImplementationName);

}  // namespace
}  // namespace qel::platform::contract
