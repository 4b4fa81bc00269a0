/*
 * Substitutes ProductDisplayName for each "%s" in a form's own caption and in the captions of its
 * label and panel elements. ApplyDisplayName does the form first, then each component in turn.
 */
#include "engine/display_name.h"

#include "utils/text_utils.h"

namespace qel {

std::string ProductDisplayName = "Vantrell®";

namespace {

std::string WithDisplayName(const std::string& caption) {
  return ReplaceAllIgnoreCase(caption, "%s", ProductDisplayName);
}

bool HasCaptionToName(platform::ElementKind kind) {
  return kind == platform::ElementKind::kLabel || kind == platform::ElementKind::kPanel;
}

}  // namespace

// An empty component name stands for the form itself, so the form's caption is rewritten and no
// element lookup happens.
void ApplyDisplayNameToComponent(platform::FormModel& form, const std::string& component) {
  if (component.empty()) {
    form.SetFormCaption(WithDisplayName(form.FormCaption()));
    return;
  }
  if (HasCaptionToName(form.Kind(component))) {
    form.SetCaption(component, WithDisplayName(form.Caption(component)));
  }
}

void ApplyDisplayName(platform::FormModel& form) {
  ApplyDisplayNameToComponent(form, "");
  for (const std::string& name : form.ComponentNames()) ApplyDisplayNameToComponent(form, name);
}

}  // namespace qel
