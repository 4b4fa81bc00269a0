#pragma once

#include "platform/win32/win32_api.h"

#include "platform/form_description.h"

namespace qel::platform {

// A panel: a container strip that paints its bevel and its centred caption
// (its window text) in its font (WM_SETFONT), and passes its children's
// notifications (commands, colour queries) on to its parent, so that the
// form window answers for every control however deep it sits.
HWND CreatePanelWindow(HWND parent, int id, Bevel bevel);

}  // namespace qel::platform
