/*
 * Builds the contact prompt's form description and the object that owns its model. The creation
 * handler is bound before the create event fires, so the %s placeholders are filled once
 * construction ends.
 */
#include "product/contact_form.h"

#include <string>
#include <utility>

#include "engine/display_name.h"

namespace qel {
namespace {

using platform::ElementDescription;
using platform::ElementKind;

// Sets only the name, kind, position and size; every other field keeps its ElementDescription
// default.
ElementDescription At(std::string name, ElementKind kind, int left, int top, int width, int height) {
  ElementDescription e;
  e.name = std::move(name);
  e.kind = kind;
  e.left = left;
  e.top = top;
  e.width = width;
  e.height = height;
  return e;
}

// Every bold label starts at left 8 in a 60 by 15 box, so the two field headings line up with the
// edits at left 8 below them.
ElementDescription BoldLabel(std::string name, std::string caption, int top) {
  ElementDescription label = At(std::move(name), ElementKind::kLabel, 8, top, 60, 15);
  label.caption = std::move(caption);
  label.font.bold = true;
  return label;
}

}  // namespace

platform::FormDescription ContactForm() {
  platform::FormDescription form;
  form.name = "ContactForm";
  form.caption = "%s Contact";
  form.client_width = 313;
  form.client_height = 204;
  form.border = platform::BorderStyle::kDialogCloseBox;
  form.position = platform::FormPosition::kOwnerCenter;
  form.on_create = "FormCreate";

  ElementDescription intro = At("Label1", ElementKind::kLabel, 10, 8, 293, 45);
  intro.caption = "Please take a moment to provide a contact name and email to receive information about %s.";
  intro.word_wrap = true;
  form.elements.push_back(intro);
  form.elements.push_back(BoldLabel("Label2", "Contact", 60));
  form.elements.push_back(At("ContactNameEdit", ElementKind::kEdit, 8, 78, 297, 21));
  form.elements.push_back(BoldLabel("Label3", "EMail", 110));
  form.elements.push_back(At("EmailEdit", ElementKind::kEdit, 8, 128, 297, 21));
  ElementDescription ok = At("BitBtn1", ElementKind::kButton, 119, 166, 75, 25);
  ok.caption = "OK";
  ok.button_kind = platform::ButtonKind::kOk;
  form.elements.push_back(ok);
  return form;
}

TContactForm::TContactForm() : form_(ContactForm()) {
  // The binding must exist before kCreate fires, or FormCreate would not run during construction.
  form_.Bind("FormCreate", [this] { FormCreate(); });
  form_.Fire(platform::Event::kCreate);
}

void TContactForm::FormCreate() { ApplyDisplayName(form_); }

}  // namespace qel
