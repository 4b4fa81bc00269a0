#pragma once

#include <QEventLoop>
#include <QPointer>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "platform/qt/qt_form_window.h"
#include "platform/view.h"

namespace qel::platform {

// The view with real Qt windows, built from any form description.
// REQUIRES: a QApplication exists (see QtApplication) and outlives the view;
// the constructor raises qel::Exception "The Qt view needs a QApplication"
// otherwise. Everything runs on the GUI thread.
//
// Event handlers run through the exception hook. An exception the hook
// raises again (or any exception without a hook) is held while Qt finishes
// the event that caused it, ends the innermost waiting call of this view,
// and is raised from it (ProcessPendingEvents, WaitAndHandleEvent,
// RunMessageLoop, ShowModal, ShowMessage, Confirm). Events that Qt delivers
// in the same batch after such an exception are dropped.
class QtView : public View, private FormObserver {
 public:
  QtView();
  ~QtView() override;

  // The window of a form this view has shown, or nullptr.
  QtFormWindow* Window(const FormModel& form) const;

  bool HasDisplay() const override { return true; }
  void SetTitle(const std::string& title) override { title_ = title; }
  std::string Title() const override { return title_; }
  void SetShowMainForm(bool show) override { show_main_form_ = show; }
  void Show(FormModel& form) override;
  void Close(FormModel& form) override;
  void RunMessageLoop(FormModel& main_form) override;
  void ProcessPendingEvents() override;
  void WaitAndHandleEvent() override;
  void Repaint(FormModel& form) override;
  void Repaint(FormModel& form, const std::string& element) override;
  ModalResult ShowModal(FormModel& form, FormModel* owner) override;
  void SetExceptionHook(ExceptionHook hook) override { hook_ = std::move(hook); }
  void ShowMessage(const std::string& text) override;
  bool Confirm(const std::string& text) override;

 private:
  // A call of this view inside which events are handled; `loop` is set when
  // the call runs a local event loop that must end early for an exception.
  struct Context {
    QEventLoop* loop;
    FormModel* form;  // the form whose closing ends `loop`; nullptr once destroyed
  };
  class ContextScope;

  void FormChanged(FormModel& form, const std::string& element, Change change) override;
  QtFormWindow& WindowFor(FormModel& form);
  void Place(QtFormWindow& window, const FormModel& form, const FormModel* owner);
  void Dispatch(const std::function<void()>& handler);
  void RethrowPending();
  bool InModal(const FormModel& form) const;
  void EndModal(FormModel& form);

  std::map<const FormModel*, QtFormWindow*> windows_;
  // Windows of destroyed models; they delete themselves later, or with the view.
  std::vector<QPointer<QtFormWindow>> retired_;
  std::vector<Context> contexts_;
  std::vector<FormModel*> modal_;
  std::exception_ptr pending_;
  ExceptionHook hook_;
  std::string title_;
  bool show_main_form_ = true;
};

}  // namespace qel::platform
