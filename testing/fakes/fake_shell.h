#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace qel::testing {

// A shell that records every "open" (of a pinned file too, with the content
// read through the pin) and answers with a set result (success,
// code 42, unless set), or with what a handler returns (called with the
// pinned path as target for OpenPinned). A handler lets a
// test play the opened program, e.g. change files as an installer would.
class FakeShell final : public platform::Shell {
 public:
  struct Call {
    std::string target;
    std::string parameters;
    // OpenPinned: what the pinned file held when it was opened; the target
    // is its pinned path. nullopt for Open.
    std::optional<std::string> pinned_content;
  };
  using Handler = std::function<platform::ShellResult(const std::string& target, const std::string& parameters)>;

  FakeShell() = default;

  void SetResult(platform::ShellResult result) { result_ = std::move(result); }
  void SetHandler(Handler handler) { handler_ = std::move(handler); }
  const std::vector<Call>& Calls() const { return calls_; }

  platform::ShellResult Open(const std::string& target, const std::string& parameters) override;
  platform::ShellResult OpenPinned(platform::PinnedFile& image, const std::string& parameters) override;

 private:
  platform::ShellResult result_{42, ""};
  Handler handler_;
  std::vector<Call> calls_;
};

}  // namespace qel::testing
