/*
 * Builds the updater dialog's form as plain data. Small helpers fill an ElementDescription for
 * each panel, label and button, and qelCustUpdaterDialogForm stacks the strips from top to bottom.
 * Elements refer to their parent by name, and each parent is added before its children. Events are
 * named by strings that must match the dialog's handler names.
 */
#include "engine/cust_updater_form.h"

#include <utility>

namespace qel {
namespace {

using platform::Align;
using platform::Bevel;
using platform::ButtonKind;
using platform::Color;
using platform::ElementDescription;
using platform::ElementKind;

// Every strip is 450 wide, the form's client width, so only the top and height change from one
// strip to the next.
ElementDescription Strip(std::string name, std::string parent, Align align, int top, int height) {
  ElementDescription e;
  e.name = std::move(name);
  e.kind = ElementKind::kPanel;
  e.parent = std::move(parent);
  e.align = align;
  e.top = top;
  e.width = 450;
  e.height = height;
  return e;
}

ElementDescription Label(std::string name, std::string parent, std::string caption) {
  ElementDescription e;
  e.name = std::move(name);
  e.kind = ElementKind::kLabel;
  e.parent = std::move(parent);
  e.caption = std::move(caption);
  return e;
}

// All buttons sit in ButtonPanel at top 8 and are 75 by 25. Lefts of 8, 89 and 170 leave a 6-pixel
// gap between them, and the last button ends at 245, inside the panel's width of 255.
ElementDescription Button(std::string name, std::string caption, int left, std::string on_click) {
  ElementDescription e;
  e.name = std::move(name);
  e.kind = ElementKind::kButton;
  e.parent = "ButtonPanel";
  e.caption = std::move(caption);
  e.left = left;
  e.top = 8;
  e.width = 75;
  e.height = 25;
  e.events.on_click = std::move(on_click);
  return e;
}

void AddJobCaption(platform::FormDescription& form) {
  // The strips' tops add up down the form: this one is 0 plus 33, and the progress strip is 33
  // plus 32, which reaches 65.
  ElementDescription panel = Strip("JobTitlePanel", "", Align::kTop, 0, 33);
  panel.bevel = Bevel::kLowered;
  form.elements.push_back(panel);
  ElementDescription label = Label("JobLabel", "JobTitlePanel", "Checking for %s Updates");
  label.align = Align::kClient;
  label.word_wrap = true;
  label.text_align = platform::TextAlign::kCenter;
  form.elements.push_back(label);
}

void AddProgress(platform::FormDescription& form) {
  form.elements.push_back(Strip("ProgressPanel", "", Align::kTop, 33, 32));
  ElementDescription label = Label("Label1", "ProgressPanel", "Progress");
  label.align = Align::kLeft;
  label.width = 60;
  label.text_align = platform::TextAlign::kCenter;
  form.elements.push_back(label);
  ElementDescription bar;
  bar.name = "ProgressBar";
  bar.kind = ElementKind::kProgressBar;
  bar.parent = "ProgressPanel";
  bar.align = Align::kClient;
  form.elements.push_back(bar);
}

void AddStatusArea(platform::FormDescription& form) {
  // With a height of 0 this panel takes no room, so ActionPanel also starts at 65.
  ElementDescription external = Strip("ExternalAppPanel", "", Align::kTop, 65, 0);
  external.bevel = Bevel::kLowered;
  form.elements.push_back(external);
  form.elements.push_back(Strip("ActionPanel", "", Align::kClient, 65, 176));
  form.elements.push_back(Strip("Panel1", "ActionPanel", Align::kTop, 0, 20));
  ElementDescription header = Label("Label2", "Panel1", "Status");
  header.align = Align::kClient;
  form.elements.push_back(header);
  ElementDescription memo;
  memo.name = "ProgressMemo";
  memo.kind = ElementKind::kStatusDisplay;
  memo.parent = "ActionPanel";
  memo.align = Align::kClient;
  memo.color = Color::kNavy;
  form.elements.push_back(memo);
}

void AddButtons(platform::FormDescription& form) {
  // The status area runs from 65 for 176, ending at 241. This strip's 241 plus 42 gives 283, the
  // form's client height.
  form.elements.push_back(Strip("BottomPanel", "", Align::kBottom, 241, 42));
  ElementDescription buttons = Strip("ButtonPanel", "BottomPanel", Align::kRight, 0, 42);
  // A left of 195 plus a width of 255 ends at 450, the right edge.
  buttons.left = 195;
  buttons.width = 255;
  form.elements.push_back(buttons);
  ElementDescription stop = Button("StopBitBtn", "Stop", 8, "StopBitBtnClick");
  stop.button_kind = ButtonKind::kCancel;  // the Esc key presses it
  form.elements.push_back(stop);
  form.elements.push_back(Button("ProceedBitBtn", "Proceed", 89, "ProceedBitBtnClick"));
  form.elements.push_back(Button("CloseBtn", "&Close", 170, "CloseBtnClick"));
  // The hook has no parent or layout; only its name and kind are set.
  ElementDescription hook;
  hook.name = "ApplicationEvents1";
  hook.kind = ElementKind::kEventHook;
  form.elements.push_back(hook);
}

}  // namespace

platform::FormDescription qelCustUpdaterDialogForm() {
  platform::FormDescription form;
  form.name = "qelCustUpdaterDialogForm";
  form.caption = "QEL Web Updater";
  form.client_width = 450;
  form.client_height = 283;
  form.border = platform::BorderStyle::kDialog;
  form.position = platform::FormPosition::kScreenCenter;
  // These names must match the dialog's handler names exactly, or the event will have no handler.
  form.on_create = "FormCreate";
  form.on_destroy = "FormDestroy";
  form.on_show = "FormShow";
  AddJobCaption(form);
  AddProgress(form);
  AddStatusArea(form);
  AddButtons(form);
  return form;
}

}  // namespace qel
