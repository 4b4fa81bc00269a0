#pragma once

#include <functional>
#include <string>

#include "platform/form.h"

namespace qel::platform {

// The button that the Esc key presses: the first button of kind kCancel in
// the form's description that the user could press now (actionable in the
// model, and on the screen as `on_screen` says of an element). Empty when
// there is none.
std::string EscapeButton(const FormModel& form, const std::function<bool(const std::string& element)>& on_screen);

}  // namespace qel::platform
