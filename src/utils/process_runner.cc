/*
 * Starts a child process, either from a command line or from a pinned image, and polls it until it
 * exits, returning its exit code. StartChild adds the command line to any start failure's message.
 * StartAndWait drives the poll loop that both public runners share. When a positive time-out is
 * given, the clock passed in measures it, and the child is terminated once the time-out passes.
 * IsUACEnabled separately checks the major system version and one machine policy value.
 */
#include "utils/process_runner.h"

#include <chrono>
#include <memory>
#include <optional>

#include "platform/error.h"

namespace qel {
namespace {

// One poll cycle waits up to 10 ms for the exit and then sleeps 20 ms, so the time-out is checked
// about every 30 ms.
constexpr int kWaitMs = 10;
constexpr int kSleepMs = 20;

std::unique_ptr<platform::ChildProcess> StartChild(platform::Processes& processes, platform::PinnedFile* image,
                                                   const std::string& command_line) {
  try {
    // A null image selects the plain command-line start; RunPinnedProcess always passes a non-null
    // one.
    return image != nullptr ? processes.StartPinned(*image, command_line) : processes.Start(command_line);
  } catch (Exception& e) {
    e.SetMessage("A problem occurred when trying to run " + command_line + "\r" +
                 "The exception was: " + e.Message());
    // The bare throw rethrows the same object, keeping its dynamic type, now with the extended
    // message.
    throw;
  }
}

// Whole milliseconds between two local times, whichever comes first.
long long ElapsedMs(platform::LocalTime start, platform::LocalTime now) {
  const long long ms = (now - start).count();
  // The absolute value means a clock set back also counts as elapsed time: start 1000 and now 400
  // give 600.
  return ms < 0 ? -ms : ms;
}

// A time-out ends the child whether or not ending it works; the time-out
// error is what the caller must see.
void EndTimedOutChild(platform::ChildProcess& child) {
  try {
    child.Terminate();
  } catch (const Exception&) {
    // A termination error is swallowed so that the time-out exception thrown next reaches the
    // caller instead.
    return;
  }
}

std::int32_t StartAndWait(platform::Processes& processes, platform::Clock& clock, platform::PinnedFile* image,
                          const std::string& command_line, int timeout_ms) {
  // A timeout_ms of zero or less means no limit, and the clock is never read.
  const bool timed = timeout_ms > 0;
  const platform::LocalTime start = timed ? clock.Now() : platform::LocalTime{};
  const std::unique_ptr<platform::ChildProcess> child = StartChild(processes, image, command_line);
  std::optional<std::int32_t> exit_code;
  do {
    child->WaitForExit(kWaitMs);
    // ExitCode stays empty while the child runs; the loop ends only once it holds a value.
    exit_code = child->ExitCode();
    processes.Sleep(kSleepMs);
    // This is checked after the sleep even when the child has just exited, and only elapsed time
    // strictly above the limit throws. With timeout_ms 100, elapsed 100 loops again and 101
    // throws.
    if (timed && ElapsedMs(start, clock.Now()) > timeout_ms) {
      EndTimedOutChild(*child);
      throw Exception(command_line + " exceeded timeout setting and has been closed.");
    }
  } while (!exit_code);
  return *exit_code;
}

}  // namespace

std::int32_t RunProcess(platform::Processes& processes, platform::Clock& clock,
                        const std::string& command_line, int timeout_ms) {
  return StartAndWait(processes, clock, nullptr, command_line, timeout_ms);
}

std::int32_t RunPinnedProcess(platform::Processes& processes, platform::Clock& clock, platform::PinnedFile& image,
                              const std::string& command_line, int timeout_ms) {
  return StartAndWait(processes, clock, &image, command_line, timeout_ms);
}

bool IsUACEnabled(platform::SystemInfo& system) {
  // A major version of 5 or lower returns false before the policy is read.
  if (system.MajorVersion() <= 5) return false;
  const std::optional<std::int32_t> enable_lua = system.ReadPolicyInteger(
      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", "EnableLUA");
  // An empty optional compares unequal to 1, so an unreadable value gives false.
  return enable_lua == 1;
}

}  // namespace qel
