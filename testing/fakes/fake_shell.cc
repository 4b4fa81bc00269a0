/*
 * Records each open in calls_, pinned ones with the file's content read through the pin, then
 * answers from the handler when one is set, else from the fixed result.
 */
#include "testing/fakes/fake_shell.h"

#include "platform/files.h"

namespace qel::testing {

platform::ShellResult FakeShell::Open(const std::string& target, const std::string& parameters) {
  calls_.push_back({target, parameters, std::nullopt});
  return handler_ ? handler_(target, parameters) : result_;
}

platform::ShellResult FakeShell::OpenPinned(platform::PinnedFile& image, const std::string& parameters) {
  // Reading from offset 0 for Size() bytes captures what the pin held before the handler runs and
  // can change it.
  calls_.push_back({image.Path(), parameters, image.ReadAt(0, image.Size())});
  return handler_ ? handler_(image.Path(), parameters) : result_;
}

}  // namespace qel::testing
