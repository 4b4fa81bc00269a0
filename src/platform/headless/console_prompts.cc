#include "platform/headless/console_prompts.h"

namespace qel::platform {

void ConsolePrompts::ShowMessage(const std::string& text) { out_ << text << std::endl; }

bool ConsolePrompts::Confirm(const std::string& text) {
  out_ << text << " (answered No)" << std::endl;
  return false;
}

}  // namespace qel::platform
