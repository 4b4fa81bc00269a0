#pragma once

#include "platform/win32/win32_api.h"

#include "platform/form_description.h"

namespace qel::platform {

// The colour a description names; `fallback` for Color::kDefault (the
// control's own colour). System colours follow the desktop's scheme.
COLORREF ToColorRef(Color color, COLORREF fallback);

}  // namespace qel::platform
