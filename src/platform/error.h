#pragma once

#include <stdexcept>
#include <string>

namespace qel {

// The one error type of the system. Failures travel as exceptions carrying a
// message text; a layer that adds context rewrites the message of the same
// error with SetMessage() and rethrows it (`throw;`), so the catching place
// reads the final text through what().
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }

 private:
  std::string message_;
};

// Raised by platform operations that a build does not provide.
class NotImplemented : public Exception {
 public:
  explicit NotImplemented(const std::string& operation)
      : Exception(operation + " is not available on this platform.") {}
};

}  // namespace qel
