#pragma once

#include <QEventLoop>
#include <QPointer>
#include <map>
#include <string>
#include <vector>

#include "platform/qt/qt_form_window.h"
#include "platform/view/view_core.h"

namespace qel::platform {

// The view with real Qt windows, built from any form description.
// REQUIRES: a QApplication exists (see QtApplication) and outlives the view;
// the constructor raises qel::Exception "The Qt view needs a QApplication"
// otherwise. Everything runs on the GUI thread.
//
// Events are Qt's. An exception that ViewCore holds (raised again by the
// hook, or any without a hook) is held while Qt finishes the event that
// caused it; events that Qt delivers in the same batch after it are dropped.
// Message and confirmation boxes are application-modal QMessageBoxes with
// the view's title.
class QtView : public ViewCore {
 public:
  QtView();
  ~QtView() override;

  // The window of a form this view has shown, or nullptr.
  QtFormWindow* Window(const FormModel& form) const;

 private:
  void OpenWindow(FormModel& form) override;
  void ShowFormWindow(FormModel& form, Placement placement, bool modal) override;
  void Centre(QtFormWindow& window, const FormModel* owner);
  void HideFormWindow(FormModel& form) override;
  void EndModalWindow(FormModel* form) override;
  void DropWindow(FormModel& form) override;
  void RepaintWindow(FormModel& form, const std::string& element) override;

  // Local event loops, each running until its `go_on` fails.
  void HandlePendingEvents() override;
  void WaitForEvent() override;
  void HandleEventsWhile(const std::function<bool()>& go_on) override;
  void WakeWaits() override;

  void ShowMessageBox(const std::string& text) override;
  bool ShowConfirmationBox(const std::string& text) override;

  std::map<const FormModel*, QtFormWindow*> windows_;
  // Windows of destroyed models; they delete themselves later, or with the view.
  std::vector<QPointer<QtFormWindow>> retired_;
  // The loops of HandleEventsWhile that are running, innermost last.
  std::vector<QEventLoop*> loops_;
};

}  // namespace qel::platform
