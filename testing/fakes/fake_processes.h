#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/processes.h"

namespace qel::testing {

// What the next started child does.
struct FakeChildScript {
  enum class Kind { kExits, kNeverEnds, kStartFails };
  Kind kind = Kind::kExits;
  // kExits: the child has ended once WaitForExit has been called this often
  // (0: it has ended before the first wait).
  int waits_before_exit = 0;
  std::int32_t exit_code = 0;
  // kStartFails: the system text carried by the start error.
  std::string start_error = "2: No such file or directory";
  // Terminate raises qel::Exception instead of ending the child.
  bool terminate_fails = false;

  static FakeChildScript Exits(std::int32_t code, int waits = 0);
  static FakeChildScript NeverEnds();
  static FakeChildScript StartFails(std::string error);
};

// Children that follow scripts, taken in order by Start() and StartPinned();
// without a script a child exits with 0 at once. Records every command line,
// what each pinned start ran, and every call the runner makes, and never
// sleeps: Sleep() only calls `on_sleep`, through which a test moves its
// clock.
class FakeProcesses : public platform::Processes {
 public:
  // What happened to the children, shared with them so it outlives them.
  // The file that a StartPinned ran: its pinned path and the content read
  // through the pin when it started.
  struct PinnedImage {
    std::string path;
    std::string content;
  };
  struct Record {
    std::vector<std::string> command_lines;
    // One entry per command line: what StartPinned ran, nullopt for Start.
    std::vector<std::optional<PinnedImage>> pinned_images;
    std::vector<int> waits;   // the milliseconds of every WaitForExit
    std::vector<int> sleeps;  // the milliseconds of every Sleep
    int terminations = 0;
    int released_running = 0;  // children destroyed while still running
  };

  FakeProcesses();

  void AddChild(FakeChildScript script) { scripts_.push_back(std::move(script)); }
  void SetOnSleep(std::function<void(int)> on_sleep) { on_sleep_ = std::move(on_sleep); }
  // Called by every Start() and StartPinned() before it succeeds or fails: the time that
  // creating a process takes.
  void SetOnStart(std::function<void()> on_start) { on_start_ = std::move(on_start); }
  const Record& record() const { return *record_; }

  std::unique_ptr<platform::ChildProcess> Start(const std::string& command_line) override;
  std::unique_ptr<platform::ChildProcess> StartPinned(platform::PinnedFile& image,
                                                      const std::string& command_line) override;
  void Sleep(int milliseconds) override;

 private:
  std::unique_ptr<platform::ChildProcess> StartRecorded(const std::string& command_line,
                                                        std::optional<PinnedImage> image);

  std::deque<FakeChildScript> scripts_;
  std::function<void(int)> on_sleep_;
  std::function<void()> on_start_;
  std::shared_ptr<Record> record_;
};

}  // namespace qel::testing
