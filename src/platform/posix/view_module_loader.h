#pragma once

#include <string>
#include <vector>

#include "platform/view.h"
#include "platform/view_module.h"

namespace qel::platform {

// The windowed view, opened from its module file (view_module.h).
//
// The first of `candidates` that exists is loaded; the others are not
// tried, so a damaged module is reported rather than passed over. The
// module stays loaded until the process ends: the toolkit registers exit
// handlers and may keep threads in its libraries.
class LoadedView {
 public:
  // Raises qel::Exception naming the paths looked at when none exists, and
  // naming the module and the system's reason when it cannot be loaded or
  // its view cannot open.
  LoadedView(const std::vector<std::string>& candidates, int& argc, char** argv);
  ~LoadedView();
  LoadedView(const LoadedView&) = delete;
  LoadedView& operator=(const LoadedView&) = delete;

  View& view() { return *view_; }

 private:
  CloseViewFunction close_ = nullptr;
  View* view_ = nullptr;
};

}  // namespace qel::platform
