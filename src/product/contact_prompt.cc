// The contact prompt of TqelVantrellUpdaterDialogForm.
#include "product/contact_file.h"
#include "product/contact_form.h"
#include "product/install_settings.h"
#include "product/vantrell_updater_dialog.h"

namespace qel {

bool TqelVantrellUpdaterDialogForm::PromptContactDetails() {
  bool confirmed = false;
  TContactForm prompt;
  platform::FormModel& form = prompt.Form();
  platform::Files& files = GetPlatform().files;
  try {
    const std::string path = ContactFileName(files, ReadInstallSetting(kVantrellRoot));
    const ContactDetails stored = ReadContactFile(files, path);
    form.SetText("ContactNameEdit", stored.name);
    form.SetText("EmailEdit", stored.email);
    if (GetView().ShowModal(form, &Form()) == platform::ModalResult::kOk) {
      // Taken before the file is written: the upload sends them even when
      // the file cannot be written.
      FContactName = form.Text("ContactNameEdit");
      FEmail = form.Text("EmailEdit");
      confirmed = true;
      WriteContactFile(files, path, {FContactName, FEmail});
    }
  } catch (const std::exception&) {
    // The prompt is a courtesy; the installer step goes on without it.
  }
  return confirmed;
}

void TqelVantrellUpdaterDialogForm::LoadStoredContactDetails() {
  platform::Files& files = GetPlatform().files;
  const ContactDetails stored = ReadContactFile(files, ContactFileName(files, ReadInstallSetting(kVantrellRoot)));
  FContactName = stored.name;
  FEmail = stored.email;
}

}  // namespace qel
