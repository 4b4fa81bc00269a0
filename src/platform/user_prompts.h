#pragma once

#include <string>

namespace qel::platform {

// Message and confirmation boxes. Without a display they go to standard
// error and a confirmation answers No; nothing ever blocks on a box that
// nobody can see.
class UserPrompts {
 public:
  virtual ~UserPrompts() = default;
  UserPrompts(const UserPrompts&) = delete;
  UserPrompts& operator=(const UserPrompts&) = delete;

  // A plain message with an OK button; returns when it is closed.
  virtual void ShowMessage(const std::string& text) = 0;
  // A Yes/No question; true for Yes.
  virtual bool Confirm(const std::string& text) = 0;

 protected:
  UserPrompts() = default;
};

}  // namespace qel::platform
