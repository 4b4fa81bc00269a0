#pragma once

#include "platform/form_description.h"

namespace qel {

// The engine dialog's form: a 450 by 283 fixed dialog centred on the
// screen, captioned "QEL Web Updater", with from top to bottom the job
// caption strip (JobTitlePanel, JobLabel), the progress strip
// (ProgressPanel, Label1, ProgressBar), the unused ExternalAppPanel, the
// status area (ActionPanel, Panel1, Label2, ProgressMemo), the button strip
// (BottomPanel, ButtonPanel with StopBitBtn, ProceedBitBtn, CloseBtn) and
// the application-wide hook ApplicationEvents1. It binds the handlers
// FormCreate, FormDestroy, FormShow, StopBitBtnClick, ProceedBitBtnClick and
// CloseBtnClick by name. A derived dialog starts from this description and
// changes what it needs.
platform::FormDescription qelCustUpdaterDialogForm();

}  // namespace qel
