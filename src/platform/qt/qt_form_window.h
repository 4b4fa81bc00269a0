#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <map>
#include <string>

#include "platform/form.h"

namespace qel::platform {

// The real window of one form model: builds a widget for every element
// (panels, labels, progress bars, status displays, buttons, busy
// animations, edits; a QTimer for each timer) and mirrors every change of
// the model onto them. User events go back to the model through `dispatch`,
// which runs a handler under the view's exception handling.
// - Esc presses the first visible, enabled button of kind kCancel.
// - The window manager's close button does nothing unless the form has a
//   close box; then `close_box` is called.
// - Progress and a status display's changes are gathered and applied at
//   the next pump of events or ApplyPendingChanges, all of them at once.
// - A timer is a single-shot QTimer armed while the model's timer is
//   enabled and re-armed after each tick that leaves it enabled.
// When the model is destroyed the window hides and deletes itself later.
// Widgets are named after their elements (QObject::objectName).
class QtFormWindow : public QDialog, private FormObserver {
 public:
  using Dispatch = std::function<void(const std::function<void()>& handler)>;

  QtFormWindow(FormModel& form, Dispatch dispatch, std::function<void()> close_box);
  ~QtFormWindow() override;

  // The model, or nullptr once it has been destroyed.
  FormModel* Model() const { return form_; }
  // The widget of an element; nullptr for timers and event hooks.
  QWidget* Widget(const std::string& element) const;
  QTimer* Timer(const std::string& timer) const;
  // Applies the gathered progress, and the status displays' new lines, caret
  // moves and scroll requests, now; otherwise the next pump of events does.
  // A download moves the progress for every block and a folder of small
  // files adds lines for every file: applying each as it came (a progress
  // bar repaints itself, a display lays out every line) cost visual runs a
  // third of their time.
  void ApplyPendingChanges();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormChanged(FormModel& form, const std::string& element, Change change) override;
  void Build();
  QWidget* CreateWidget(const ElementDescription& element, QWidget* parent);
  QWidget* CreateButton(const std::string& name);
  QWidget* CreateEdit(const std::string& name);
  void CreateTimer(const std::string& name);
  void WatchMouse(QWidget* widget, const ElementDescription& element);
  void ApplyForm(Change change);
  void Apply(const std::string& element, Change change);
  void ApplyCaption(const std::string& element, QWidget* widget);
  void ApplyFont(const std::string& element, QWidget* widget);
  void ApplyColor(const std::string& element, QWidget* widget);
  void ApplyProgress(const std::string& element, QWidget* widget);
  void ApplyTimer(const std::string& element);
  void Gather(const std::string& element, Change change);
  void AppendLines(const std::string& element, QWidget* widget);
  void MoveCaret(const std::string& element, QWidget* widget);

  FormModel* form_;
  Dispatch dispatch_;
  std::function<void()> close_box_;
  std::map<std::string, QWidget*> widgets_;
  std::map<std::string, QTimer*> timers_;
  std::map<const QObject*, std::string> watched_;
  std::map<std::string, std::size_t> lines_shown_;
  struct PendingChanges {
    bool progress = false;
    bool lines = false;   // new lines or a caret move
    bool scroll = false;  // asked to bring the caret into view
  };
  std::map<std::string, PendingChanges> pending_;
  bool pending_queued_ = false;
};

}  // namespace qel::platform
