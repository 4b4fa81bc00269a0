/*
 * Scans the form's elements in description order and returns the first cancel-kind button that is
 * actionable and on screen, so an earlier such button wins.
 */
#include "platform/view/escape_key.h"

namespace qel::platform {

std::string EscapeButton(const FormModel& form, const std::function<bool(const std::string& element)>& on_screen) {
  for (const ElementDescription& element : form.Description().elements) {
    if (element.kind != ElementKind::kButton || element.button_kind != ButtonKind::kCancel) continue;
    if (form.Actionable(element.name) && on_screen(element.name)) return element.name;
  }
  return "";
}

}  // namespace qel::platform
