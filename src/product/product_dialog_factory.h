#pragma once

#include "engine/entry_point.h"

namespace qel {

// Makes the product dialog, TqelVantrellUpdaterDialogForm, as the
// program's main dialog.
DialogFactory ProductDialogFactory();

}  // namespace qel
