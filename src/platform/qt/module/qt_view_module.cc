// The Qt view as the program's windowed view module.
#include <type_traits>

#include "platform/qt/qt_application.h"
#include "platform/qt/qt_view.h"
#include "platform/view_module.h"

namespace {

using qel::platform::QtApplication;
using qel::platform::QtView;
using qel::platform::View;

// Holds the application ahead of the view: a base is built before, and
// destroyed after, the members and bases that follow it.
class ApplicationHolder {
 protected:
  ApplicationHolder(int& argc, char** argv) : application_(argc, argv) {}

 private:
  QtApplication application_;
};

class ApplicationView : private ApplicationHolder, public QtView {
 public:
  ApplicationView(int& argc, char** argv) : ApplicationHolder(argc, argv) {}
};

}  // namespace

extern "C" __attribute__((visibility("default"))) View* qel_open_view(int* argc, char** argv) {
  return new ApplicationView(*argc, argv);
}

extern "C" __attribute__((visibility("default"))) void qel_close_view(View* view) { delete view; }

static_assert(std::is_same_v<decltype(&qel_open_view), qel::platform::OpenViewFunction>);
static_assert(std::is_same_v<decltype(&qel_close_view), qel::platform::CloseViewFunction>);
