#pragma once

#include "platform/form_description.h"

namespace qel {

// Heights of the product dialog's strips as designed.
inline constexpr int kProductJobTitleHeight = 57;
inline constexpr int kProductBottomHeight = 33;

// The product dialog's form, derived from the engine's form: a 329 by 161
// fixed dialog captioned "%s Updater" whose flat job caption strip
// (JobTitlePanel, 57 high, JobLabel "Preparing To Update!" filling it, a
// small running Animate1 at its right end) sits over the progress strip
// (ProgressPanel filling the free height, Label1 "Update Progress" over the
// ProgressBar), and a 33-high bottom strip with the hidden
// "Upgrade Information" link MoreInfoLabel and the buttons: StopBitBtn
// hidden, ProceedBitBtn disabled, CloseBtn. The engine's status area
// (ActionPanel and its children) and ExternalAppPanel are hidden; status
// lines still reach them. ProceedTimer (50 ms, disabled) is bound to
// ProceedTimerTimer; the link's click, mouse enter and mouse leave to
// MoreInfoLabelClick, MoreInfoLabelMouseEnter and MoreInfoLabelMouseLeave.
platform::FormDescription qelVantrellUpdaterDialogForm();

}  // namespace qel
