#pragma once

#include <string>
#include <vector>

#include "platform/view.h"
#include "platform/view_module.h"

namespace qel::platform {

// The windowed view, opened from its module file (view_module.h).
//
// The first of `candidates` that exists is loaded; the others are not
// tried, so a damaged or refused module is reported rather than passed
// over. A module is code that the program runs, so it is loaded only when
// nobody but the program's owner or root can have put it there or changed
// it: the file must belong to the owner of `program_file` or to root, and
// neither its group nor other users may write it. The file that was checked
// is the one loaded, even if its name is given to another file meanwhile.
// The module stays loaded until the process ends: the toolkit registers
// exit handlers and may keep threads in its libraries.
class LoadedView {
 public:
  // Raises qel::Exception naming the paths looked at when none exists;
  // naming the module and why when it is refused; and naming the module
  // and the system's reason when it cannot be loaded or its view cannot
  // open.
  LoadedView(const std::vector<std::string>& candidates, const std::string& program_file, int& argc, char** argv);
  ~LoadedView();
  LoadedView(const LoadedView&) = delete;
  LoadedView& operator=(const LoadedView&) = delete;

  View& view() { return *view_; }

 private:
  CloseViewFunction close_ = nullptr;
  View* view_ = nullptr;
};

}  // namespace qel::platform
