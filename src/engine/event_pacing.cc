// How often the dialog is repainted and its events handled while an update
// works. A repaint and a pump cost milliseconds in a real window, while a
// fast link delivers blocks every few microseconds and a folder of small
// files gives an entry every few hundred: doing them for every block or
// entry made a visual run many times slower than a silent one. Every
// kPumpIntervalMs is still more often than a person can see, and a Stop
// press is handled within that interval.
#include "engine/cust_updater_dialog.h"
#include "platform/clock.h"

namespace qel {
namespace {

constexpr std::uint32_t kPumpIntervalMs = 25;

}  // namespace

bool TqelCustUpdaterDialogForm::PumpDue() const {
  return !last_pump_tick_ || platform_.clock.TickCount() - *last_pump_tick_ >= kPumpIntervalMs;
}

void TqelCustUpdaterDialogForm::PumpEvents() {
  last_pump_tick_ = platform_.clock.TickCount();
  view_.ProcessPendingEvents();
}

}  // namespace qel
