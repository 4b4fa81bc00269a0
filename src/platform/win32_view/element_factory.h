#pragma once

#include "platform/win32/win32_api.h"

#include "platform/form_description.h"
#include "platform/win32_view/status_display.h"

namespace qel::platform {

// The native control of an element, created hidden and unplaced under
// `parent` with the child id `id`; the form window then applies the
// element's state to it. nullptr for the kinds without a control of their
// own (timers, event hooks, and busy animations, which are BusyIndicators).
// - Labels show their text as it is ("&" is no accelerator) and notify
//   clicks when they have a click or mouse handler.
// - Buttons never become the default button: Enter must not press one
//   behind the logic's back; "&" in their caption marks the accelerator.
HWND CreateElementControl(const ElementDescription& element, HWND parent, int id, const RichEditLibrary& rich_edit);

// The static control style bits for a label's alignment and wrapping.
LONG_PTR LabelTextStyle(TextAlign align, bool word_wrap);

}  // namespace qel::platform
