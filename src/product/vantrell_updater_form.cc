/*
 * Builds the product dialog's form description by taking the engine's form and reshaping it in
 * place. Each Shape step looks up the engine's elements by name and changes their size, alignment,
 * caption and visibility. InsertAfter places the new Animate1 and MoreInfoLabel right after
 * existing elements, and the timer is appended last. Because the additions are anchored on
 * JobLabel and ButtonPanel, those elements must already be in the engine's form, or the build
 * raises.
 */
#include "product/vantrell_updater_form.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/cust_updater_form.h"
#include "platform/error.h"

namespace qel {
namespace {

using platform::Align;
using platform::Color;
using platform::ElementDescription;
using platform::ElementKind;
using platform::FormDescription;

// The fixed client size of the dialog; the panel widths and the hidden ActionPanel's position are
// derived from these two values.
constexpr int kWidth = 329;
constexpr int kHeight = 161;

// Inserts `element` right after the element named `after`.
void InsertAfter(FormDescription& form, const std::string& after, ElementDescription element) {
  // Compares names exactly; if two elements share the anchor's name, the first one is used.
  auto position = std::find_if(form.elements.begin(), form.elements.end(),
                               [&](const ElementDescription& e) { return e.name == after; });
  // A missing anchor raises rather than appending the element somewhere else.
  if (position == form.elements.end()) throw Exception("Form " + form.name + " has no element " + after);
  form.elements.insert(position + 1, std::move(element));
}

void ShapeJobCaption(FormDescription& form) {
  ElementDescription& panel = form.Element("JobTitlePanel");
  panel.width = kWidth;
  panel.height = kProductJobTitleHeight;
  panel.bevel = platform::Bevel::kNone;
  ElementDescription& label = form.Element("JobLabel");
  label.caption = "Preparing To Update!";
  label.align = Align::kClient;

  ElementDescription animation;
  animation.name = "Animate1";
  animation.kind = ElementKind::kAnimation;
  animation.parent = "JobTitlePanel";
  // 329 − 16 − 6 = 307, which leaves a 6-pixel margin on the right to match the 6-pixel top
  // offset.
  animation.left = kWidth - 16 - 6;
  animation.top = 6;
  animation.width = 16;
  animation.height = 16;
  InsertAfter(form, "JobLabel", animation);
}

void ShapeProgress(FormDescription& form) {
  ElementDescription& panel = form.Element("ProgressPanel");
  panel.align = Align::kClient;
  panel.width = kWidth;
  ElementDescription& label = form.Element("Label1");
  label.caption = "Update Progress";
  label.align = Align::kTop;
  label.height = 20;
  label.text_align = platform::TextAlign::kCenter;
  label.color = Color::kHighlight;
  ElementDescription& bar = form.Element("ProgressBar");
  bar.align = Align::kTop;
  // Placed just below Label1, whose height is also 20.
  bar.top = 20;
  bar.height = 20;
  bar.color = Color::kHighlight;
}

void HideEngineStatusArea(FormDescription& form) {
  ElementDescription& external = form.Element("ExternalAppPanel");
  external.visible = false;
  external.height = 0;
  // Outside the client area: status lines still go to the display.
  ElementDescription& action = form.Element("ActionPanel");
  action.visible = false;
  action.align = Align::kNone;
  action.left = 0;
  // Top 161 + 10 = 171, below the client area, so the panel stays out of view while remaining part
  // of the form.
  action.top = kHeight + 10;
  action.width = kWidth;
  action.height = 176;
}

void ShapeButtons(FormDescription& form) {
  ElementDescription& bottom = form.Element("BottomPanel");
  bottom.width = kWidth;
  bottom.height = kProductBottomHeight;
  ElementDescription& buttons = form.Element("ButtonPanel");
  // With CloseBtn at left 89, the two buttons fit inside this 170-wide strip.
  buttons.width = 170;
  buttons.height = kProductBottomHeight;
  form.Element("StopBitBtn").visible = false;
  ElementDescription& proceed = form.Element("ProceedBitBtn");
  proceed.enabled = false;
  proceed.left = 8;
  proceed.top = 4;
  ElementDescription& close = form.Element("CloseBtn");
  close.left = 89;
  close.top = 4;

  ElementDescription link;
  link.name = "MoreInfoLabel";
  link.kind = ElementKind::kLabel;
  link.parent = "BottomPanel";
  link.caption = "Upgrade Information";
  link.left = 8;
  link.top = 9;
  link.width = 120;
  link.height = 15;
  // The link starts hidden, so it appears only when other code makes it visible.
  link.visible = false;
  link.color = Color::kHighlight;
  link.events.on_click = "MoreInfoLabelClick";
  link.events.on_mouse_enter = "MoreInfoLabelMouseEnter";
  link.events.on_mouse_leave = "MoreInfoLabelMouseLeave";
  InsertAfter(form, "ButtonPanel", link);
}

void AddProceedTimer(FormDescription& form) {
  ElementDescription timer;
  timer.name = "ProceedTimer";
  timer.kind = ElementKind::kTimer;
  // Stays disabled until FormShow enables it, so the update starts 50 ms after the dialog is shown
  // rather than when it is created.
  timer.interval_ms = 50;
  timer.enabled = false;
  timer.events.on_timer = "ProceedTimerTimer";
  // Appended last because a timer needs no anchor in the layout order.
  form.elements.push_back(timer);
}

}  // namespace

FormDescription qelVantrellUpdaterDialogForm() {
  FormDescription form = qelCustUpdaterDialogForm();
  form.name = "qelVantrellUpdaterDialogForm";
  form.caption = "%s Updater";
  form.client_width = kWidth;
  form.client_height = kHeight;
  ShapeJobCaption(form);
  ShapeProgress(form);
  HideEngineStatusArea(form);
  ShapeButtons(form);
  AddProceedTimer(form);
  return form;
}

}  // namespace qel
