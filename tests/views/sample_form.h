/*
 * Returns a fresh FormDescription each time it is called, so every test that loads it gets its own
 * copy. Elements are appended to form.elements in the order written, and a child names its parent
 * by a string. The view tests read these sizes, captions, kinds and handler names back from the
 * real controls, so a change here must be matched in those tests.
 */
#pragma once

#include <utility>

#include "platform/form_description.h"

namespace qel::testing {

// A form with one element of every kind, laid out like a small progress
// dialog: a job strip, a progress strip, a status display filling the
// middle and a button strip at the bottom (two right-aligned buttons, a
// link label and an edit). Client area 300 by 200.
inline platform::FormDescription SampleForm() {
  using namespace platform;
  FormDescription form;
  form.name = "SampleForm";
  // The %s is kept as written; the view tests expect exactly this text in the window caption and
  // in the title label.
  form.caption = "Sample %s";
  form.client_width = 300;
  form.client_height = 200;
  form.on_create = "FormCreate";
  form.on_show = "FormShow";
  // Each element is taken by value and moved into the list, so the temporary built from designated
  // initializers is not copied a second time.
  auto add = [&](ElementDescription e) { form.elements.push_back(std::move(e)); };
  add({.name = "TopPanel", .kind = ElementKind::kPanel, .height = 40, .align = Align::kTop,
       .bevel = Bevel::kLowered});
  add({.name = "TitleLabel", .kind = ElementKind::kLabel, .parent = "TopPanel", .caption = "Checking %s",
       .align = Align::kClient, .word_wrap = true, .text_align = TextAlign::kCenter});
  // The indicator sits inside the 300-wide strip: 280 + 16 = 296.
  add({.name = "Busy", .kind = ElementKind::kAnimation, .parent = "TopPanel", .left = 280, .top = 12,
       .width = 16, .height = 16});
  add({.name = "BarPanel", .kind = ElementKind::kPanel, .top = 40, .height = 30, .align = Align::kTop});
  // A max of 4 is the upper end of the range that the build test reads back from the progress
  // control.
  add({.name = "Bar", .kind = ElementKind::kProgressBar, .parent = "BarPanel", .align = Align::kClient,
       .max = 4});
  add({.name = "MiddlePanel", .kind = ElementKind::kPanel, .align = Align::kClient});
  add({.name = "Status", .kind = ElementKind::kStatusDisplay, .parent = "MiddlePanel", .align = Align::kClient,
       .color = Color::kNavy});
  add({.name = "BottomPanel", .kind = ElementKind::kPanel, .height = 40, .align = Align::kBottom});
  // The kCancel kind makes this the button that Esc presses in the view tests. The kOk kind on the
  // next button sets the modal result to kOk.
  add({.name = "StopButton", .kind = ElementKind::kButton, .parent = "BottomPanel", .caption = "Stop",
       .left = 100, .width = 75, .align = Align::kRight, .button_kind = ButtonKind::kCancel,
       .events = {.on_click = "StopButtonClick"}});
  add({.name = "OkButton", .kind = ElementKind::kButton, .parent = "BottomPanel", .caption = "&OK",
       .left = 200, .width = 75, .align = Align::kRight, .button_kind = ButtonKind::kOk,
       .events = {.on_click = "OkButtonClick"}});
  add({.name = "Link", .kind = ElementKind::kLabel, .parent = "BottomPanel", .caption = "More", .left = 4,
       .top = 4, .width = 60, .height = 16, .color = Color::kHighlight,
       .events = {.on_click = "LinkClick", .on_mouse_enter = "LinkEnter", .on_mouse_leave = "LinkLeave"}});
  add({.name = "NameEdit", .kind = ElementKind::kEdit, .parent = "BottomPanel", .left = 4, .top = 20,
       .width = 100, .height = 18});
  // The timer starts disabled, and tests switch it on themselves. Its 20 ms interval sets how
  // often it ticks while they wait.
  add({.name = "Tick", .kind = ElementKind::kTimer, .enabled = false, .interval_ms = 20,
       .events = {.on_timer = "TickTimer"}});
  // Neither this hook nor the timer gets a window of its own; the build test expects Control to
  // return null for both.
  add({.name = "Events", .kind = ElementKind::kEventHook});
  return form;
}

}  // namespace qel::testing
