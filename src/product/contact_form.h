#pragma once

#include "platform/form.h"
#include "platform/form_description.h"

namespace qel {

// The contact prompt's form: a 313 by 204 fixed dialog with only a close
// box, centred on its owner, with the word-wrapped Label1 "Please take a
// moment to provide a contact name and email to receive information about
// %s.", the bold labels Label2 "Contact" and Label3 "EMail" over the one-line
// fields ContactNameEdit and EmailEdit, and the OK-kind button BitBtn1. Its
// creation is bound to FormCreate.
platform::FormDescription ContactForm();

// The contact prompt: its form model, created (FormCreate has put
// ProductDisplayName in place of "%s") when the object is made. Show it
// through a view; the close box ends it with ModalResult::kCancel, BitBtn1
// with kOk.
class TContactForm {
 public:
  TContactForm();
  TContactForm(const TContactForm&) = delete;
  TContactForm& operator=(const TContactForm&) = delete;

  platform::FormModel& Form() { return form_; }

  void FormCreate();

 private:
  platform::FormModel form_;
};

}  // namespace qel
