/*
 * Tests RunProcess and IsUACEnabled against fakes. RunProcess starts a child through FakeProcesses
 * and polls it in cycles of a 10 ms wait and a 20 ms sleep until it exits, returning its exit
 * code. It measures the elapsed time on a SteppedClock, which moves only in the fake's start and
 * sleep hooks, so tests can set exact times. Once the timeout is passed it terminates the child
 * and raises Exception. IsUACEnabled reads the EnableLUA policy integer through FakeSystemInfo,
 * and only on major version 6 or later.
 */
#include "utils/process_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/error.h"
#include "testing/fakes/fake_processes.h"
#include "testing/fakes/fake_system_info.h"

namespace qel {
namespace {

using ::testing::Each;
using ::testing::Eq;
using testing::FakeChildScript;
using ::testing::ThrowsMessage;

// A local clock that only moves when a test moves it.
class SteppedClock : public platform::Clock {
 public:
  // Only Now is backed by state; the other members raise NotImplemented, so any call to them from
  // the code under test surfaces as an exception.
  platform::LocalTime Now() override { return now_; }
  std::chrono::sys_seconds UtcNow() override { throw NotImplemented("UtcNow"); }
  std::uint32_t TickCount() override { throw NotImplemented("TickCount"); }
  std::string FormatShortDate(platform::LocalTime) override {
    throw NotImplemented("FormatShortDate");
  }
  std::string FormatLongTime(platform::LocalTime) override {
    throw NotImplemented("FormatLongTime");
  }

  void Advance(std::chrono::milliseconds step) { now_ += step; }

 private:
  // A fixed start, far enough past kZeroDateTime that stepping back two hours stays after it.
  platform::LocalTime now_ = platform::kZeroDateTime + std::chrono::days{45000};
};

class RunProcessTest : public ::testing::Test {
 protected:
  // Each sleep of the runner moves the clock by `step`; a real cycle lasts
  // about as long as its sleep.
  void ClockMovesBy(std::chrono::milliseconds step) {
    // The requested sleep length is ignored; each sleep moves the clock by `step`, whatever was
    // asked for.
    processes_.SetOnSleep([this, step](int) { clock_.Advance(step); });
  }

  // A run of `command_line`, for a matcher of what it raises.
  auto Running(const std::string& command_line, int timeout_ms) {
    // Wrapped in a callable so ThrowsMessage can check what it raises; the exit code is dropped.
    return [this, command_line, timeout_ms] { RunProcess(processes_, clock_, command_line, timeout_ms); };
  }

  testing::FakeProcesses processes_;
  SteppedClock clock_;
};

TEST_F(RunProcessTest, ReturnsTheExitCodeUnchangedAfterPollingCycles) {
  // Unusual codes, 259 and a negative one, must come back unchanged.
  for (std::int32_t code : {0, 1, 259, -2}) {
    processes_.AddChild(FakeChildScript::Exits(code, 3));
    // The quoted command line has to reach the fake verbatim.
    EXPECT_EQ(RunProcess(processes_, clock_, "\"/opt/a b/setup\" /s", 0), code);
  }
  EXPECT_THAT(processes_.record().command_lines, Each(Eq("\"/opt/a b/setup\" /s")));
  // Three cycles per child, each a 10 ms wait and a 20 ms sleep.
  EXPECT_EQ(processes_.record().waits.size(), 12u);
  EXPECT_THAT(processes_.record().waits, Each(Eq(10)));
  EXPECT_THAT(processes_.record().sleeps, Each(Eq(20)));
  EXPECT_EQ(processes_.record().sleeps.size(), 12u);
}

TEST_F(RunProcessTest, WaitsWithoutLimitWhenTheTimeoutIsZeroOrLess) {
  // Each sleep moves an hour, so 50 cycles pass 50 hours without a termination while the timeout
  // is 0 or below.
  ClockMovesBy(std::chrono::hours{1});
  for (int timeout : {0, -5}) {
    processes_.AddChild(FakeChildScript::Exits(4, 50));
    EXPECT_EQ(RunProcess(processes_, clock_, "prog", timeout), 4);
  }
  EXPECT_EQ(processes_.record().terminations, 0);
}

TEST_F(RunProcessTest, AStartFailureCarriesTheCommandLineAndTheSystemText) {
  processes_.AddChild(FakeChildScript::StartFails("2: No such file or directory"));
  // The message is "A problem occurred when trying to run " plus the command line, then "\r", then
  // "The exception was: " plus the system text.
  EXPECT_THAT(Running("missing.exe /x", 1000),
              ThrowsMessage<Exception>("A problem occurred when trying to run missing.exe /x\r"
                                       "The exception was: 2: No such file or directory"));
  EXPECT_TRUE(processes_.record().waits.empty());
}

TEST_F(RunProcessTest, ATimeOutEndsTheChildAndRaises) {
  ClockMovesBy(std::chrono::milliseconds{30});
  processes_.AddChild(FakeChildScript::NeverEnds());
  EXPECT_THAT(Running("slow.exe", 100),
              ThrowsMessage<Exception>("slow.exe exceeded timeout setting and has been closed."));
  EXPECT_EQ(processes_.record().terminations, 1);
  // 30, 60 and 90 ms are within the limit; 120 ms is not.
  EXPECT_EQ(processes_.record().sleeps.size(), 4u);
  EXPECT_EQ(processes_.record().released_running, 0);
}

TEST_F(RunProcessTest, ElapsedTimeOfExactlyTheTimeoutIsNotYetATimeOut) {
  ClockMovesBy(std::chrono::milliseconds{50});
  processes_.AddChild(FakeChildScript::Exits(6, 2));
  // Two sleeps of 50 ms reach exactly 100 ms; that is not over the limit, so the exit code is
  // returned.
  EXPECT_EQ(RunProcess(processes_, clock_, "prog", 100), 6);
}

TEST_F(RunProcessTest, AChildEndingInTheCycleTheTimeOutPassesCountsAsTimedOut) {
  // The first sleep already moves 150 ms past the 100 ms limit, so the run times out even though
  // the child ends in that cycle.
  ClockMovesBy(std::chrono::milliseconds{150});
  processes_.AddChild(FakeChildScript::Exits(0, 1));
  EXPECT_THAT(Running("prog", 100), ThrowsMessage<Exception>("prog exceeded timeout setting and has been closed."));
}

TEST_F(RunProcessTest, AClockSetBackByMoreThanTheTimeoutCountsAsTimedOut) {
  // A jump back of two hours, more than the 60000 ms limit, still raises, rather than polling the
  // never-ending child forever.
  ClockMovesBy(-std::chrono::hours{2});
  processes_.AddChild(FakeChildScript::NeverEnds());
  EXPECT_THAT(Running("prog", 60000), ThrowsMessage<Exception>("prog exceeded timeout setting and has been closed."));
}

TEST_F(RunProcessTest, TheTimeSpentStartingTheChildCountsAgainstTheTimeout) {
  // The 150 ms spent in the start hook counts, so the start time is taken before the child is
  // started.
  processes_.SetOnStart([this] { clock_.Advance(std::chrono::milliseconds{150}); });
  processes_.AddChild(FakeChildScript::Exits(0, 1));
  EXPECT_THAT(Running("prog", 100), ThrowsMessage<Exception>("prog exceeded timeout setting and has been closed."));
}

TEST_F(RunProcessTest, AFailingTerminationStillReportsTheTimeOut) {
  ClockMovesBy(std::chrono::seconds{1});
  FakeChildScript stubborn = FakeChildScript::NeverEnds();
  // Even when the termination fails, the timeout message is the one raised.
  stubborn.terminate_fails = true;
  processes_.AddChild(stubborn);
  EXPECT_THAT(Running("prog", 100), ThrowsMessage<Exception>("prog exceeded timeout setting and has been closed."));
}

const char kPolicyKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";

TEST(IsUACEnabledTest, OnlyEnableLuaOfOneOnVersionSixOrLaterEnables) {
  struct Case {
    int major;
    std::int32_t enable_lua;
    bool enabled;
  };
  // Only EnableLUA equal to 1 on major version 6 or later gives true; 2 does not, and version 5
  // gives false even with 1.
  const Case cases[] = {{6, 1, true}, {10, 1, true}, {6, 0, false}, {6, 2, false}, {5, 1, false}};
  for (const Case& c : cases) {
    testing::FakeSystemInfo system;
    system.SetMajorVersion(c.major);
    system.SetPolicyInteger(kPolicyKey, "EnableLUA", c.enable_lua);
    EXPECT_EQ(IsUACEnabled(system), c.enabled) << c.major << " / " << c.enable_lua;
  }
}

TEST(IsUACEnabledTest, OldSystemsAreNotAskedForThePolicy) {
  testing::FakeSystemInfo system;
  system.SetMajorVersion(5);
  system.AddPolicyKey(kPolicyKey);
  EXPECT_FALSE(IsUACEnabled(system));
  // On version 5 the policy is never read.
  EXPECT_EQ(system.policy_reads(), 0);
}

TEST(IsUACEnabledTest, AKeyThatCannotBeOpenedGivesFalse) {
  testing::FakeSystemInfo system;
  // With no policy key present, the result is false after a single read attempt.
  EXPECT_FALSE(IsUACEnabled(system));
  EXPECT_EQ(system.policy_reads(), 1);
}

TEST(IsUACEnabledTest, AMissingValuePassesThePolicyStoreErrorThrough) {
  testing::FakeSystemInfo system;
  system.AddPolicyKey(kPolicyKey);
  // The key exists but has no EnableLUA value; the policy store's error reaches the caller as
  // Exception.
  EXPECT_THROW(IsUACEnabled(system), Exception);
}

}  // namespace
}  // namespace qel
