#include "testing/fakes/fake_shell.h"

namespace qel::testing {

platform::ShellResult FakeShell::Open(const std::string& target, const std::string& parameters) {
  calls_.push_back({target, parameters});
  return handler_ ? handler_(target, parameters) : result_;
}

}  // namespace qel::testing
