#pragma once

#include <iostream>
#include <string>

#include "platform/user_prompts.h"

namespace qel::platform {

// Message and confirmation boxes for a run without a display: the text goes
// to a stream (standard error by default) and a confirmation answers No, so
// nothing ever waits for a window. The stream must outlive the object.
class ConsolePrompts : public UserPrompts {
 public:
  explicit ConsolePrompts(std::ostream& out = std::cerr) : out_(out) {}

  void ShowMessage(const std::string& text) override;
  // Writes the question and "(answered No)"; returns false.
  bool Confirm(const std::string& text) override;

 private:
  std::ostream& out_;
};

}  // namespace qel::platform
