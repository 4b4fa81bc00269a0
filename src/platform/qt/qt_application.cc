/*
 * Creates the QApplication only after the display check passes, so a failed check raises before
 * any Qt object exists.
 */
#include "platform/qt/qt_application.h"

#include <QApplication>

#include "platform/error.h"
#include "platform/view.h"

namespace qel::platform {

QtApplication::QtApplication(int& argc, char** argv) {
  if (!DisplayAvailable()) throw Exception("No display is available for the dialogs");
  application_ = std::make_unique<QApplication>(argc, argv);
}

// Defined here, where QApplication is a complete type, so the unique_ptr can destroy it.
QtApplication::~QtApplication() = default;

}  // namespace qel::platform
