/*
 * Fakes process starting. Each Start or StartPinned logs its command line, plus the image for
 * pinned starts, and runs the start hook. It then takes the next queued FakeChildScript, or a
 * default one that exits with 0 at once. Children and FakeProcesses share one Record through a
 * shared_ptr, so what children do is still logged after FakeProcesses is gone. Sleep only logs and
 * calls its hook.
 */
#include "testing/fakes/fake_processes.h"

#include "platform/error.h"
#include "platform/files.h"

namespace qel::testing {
namespace {

class FakeChild : public platform::ChildProcess {
 public:
  FakeChild(FakeChildScript script, std::shared_ptr<FakeProcesses::Record> record)
      : script_(std::move(script)), record_(std::move(record)) {}

  // A child destroyed before it has ended counts in released_running.
  ~FakeChild() override {
    if (!Ended()) ++record_->released_running;
  }

  // Every wait counts whether or not the child ends; the timeout is only recorded.
  bool WaitForExit(int milliseconds) override {
    record_->waits.push_back(milliseconds);
    ++waits_;
    return Ended();
  }

  // A terminated child reports 0 instead of its scripted code.
  std::optional<std::int32_t> ExitCode() override {
    if (!Ended()) return std::nullopt;
    return terminated_ ? 0 : script_.exit_code;
  }

  void Terminate() override {
    // Counted even when termination fails; a failed Terminate leaves the child running.
    ++record_->terminations;
    if (script_.terminate_fails) throw Exception("5: Access is denied.");
    terminated_ = true;
  }

 private:
  // With Exits(3, 2) the first wait returns false, and the second returns true with ExitCode 3. A
  // kNeverEnds child ends only through Terminate.
  bool Ended() const {
    return terminated_ ||
           (script_.kind == FakeChildScript::Kind::kExits && waits_ >= script_.waits_before_exit);
  }

  FakeChildScript script_;
  std::shared_ptr<FakeProcesses::Record> record_;
  int waits_ = 0;
  bool terminated_ = false;
};

}  // namespace

FakeChildScript FakeChildScript::Exits(std::int32_t code, int waits) {
  FakeChildScript script;
  script.exit_code = code;
  script.waits_before_exit = waits;
  return script;
}

FakeChildScript FakeChildScript::NeverEnds() {
  FakeChildScript script;
  script.kind = Kind::kNeverEnds;
  return script;
}

FakeChildScript FakeChildScript::StartFails(std::string error) {
  FakeChildScript script;
  script.kind = Kind::kStartFails;
  script.start_error = std::move(error);
  return script;
}

FakeProcesses::FakeProcesses() : record_(std::make_shared<Record>()) {}

std::unique_ptr<platform::ChildProcess> FakeProcesses::Start(const std::string& command_line) {
  return StartRecorded(command_line, std::nullopt);
}

std::unique_ptr<platform::ChildProcess> FakeProcesses::StartPinned(platform::PinnedFile& image,
                                                                   const std::string& command_line) {
  // The image's content is read through the pin at start, so the record holds what was there at
  // that moment.
  return StartRecorded(command_line, PinnedImage{image.Path(), image.ReadAt(0, image.Size())});
}

std::unique_ptr<platform::ChildProcess> FakeProcesses::StartRecorded(const std::string& command_line,
                                                                     std::optional<PinnedImage> image) {
  // Logged before the script is taken, so a failed start still appears in command_lines and
  // pinned_images.
  record_->command_lines.push_back(command_line);
  record_->pinned_images.push_back(std::move(image));
  if (on_start_) on_start_();
  FakeChildScript script;
  if (!scripts_.empty()) {
    script = std::move(scripts_.front());
    scripts_.pop_front();
  }
  // A start failure uses up its script, so the next start takes the following one.
  if (script.kind == FakeChildScript::Kind::kStartFails) throw Exception(script.start_error);
  return std::make_unique<FakeChild>(std::move(script), record_);
}

void FakeProcesses::Sleep(int milliseconds) {
  record_->sleeps.push_back(milliseconds);
  if (on_sleep_) on_sleep_(milliseconds);
}

}  // namespace qel::testing
