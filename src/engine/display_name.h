#pragma once

#include <string>

#include "platform/form.h"

namespace qel {

// The product's name as dialogs show it. It starts as "Vantrell®"; the
// program's entry point sets it to "Vantrell® Express" before any dialog
// is made.
extern std::string ProductDisplayName;

// Replaces every "%s" (also "%S") in the caption of the form, when
// `component` is empty, or of the named element when it is a label or a
// panel, by ProductDisplayName. Other kinds (buttons, edits, progress bars,
// status displays) are left alone.
void ApplyDisplayNameToComponent(platform::FormModel& form, const std::string& component);

// ApplyDisplayNameToComponent on the form itself, then on every element in
// component order.
void ApplyDisplayName(platform::FormModel& form);

}  // namespace qel
