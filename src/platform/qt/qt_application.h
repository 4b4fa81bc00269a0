#pragma once

#include <memory>

class QApplication;

namespace qel::platform {

// Owns the process's QApplication. QApplication aborts the process when it
// finds no display, so the constructor asks DisplayAvailable() first and
// raises qel::Exception "No display is available for the dialogs" instead.
// `argc` and `argv` must outlive the object (they are main()'s).
class QtApplication {
 public:
  QtApplication(int& argc, char** argv);
  ~QtApplication();
  QtApplication(const QtApplication&) = delete;
  QtApplication& operator=(const QtApplication&) = delete;

 private:
  std::unique_ptr<QApplication> application_;
};

}  // namespace qel::platform
