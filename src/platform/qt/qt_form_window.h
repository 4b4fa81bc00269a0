#pragma once

#include <QDialog>
#include <QTimer>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/view/form_window_core.h"

namespace qel::platform {

// The Qt window of one form model (see FormWindowCore): a widget for every
// element (panels, labels, progress bars, status displays, buttons, busy
// animations, edits) and a QTimer for each timer.
// - The window manager's close button asks FormWindowCore::CloseRequested.
// - A timer is a single-shot QTimer armed while the model's timer is
//   enabled and re-armed after each tick that leaves it enabled.
// - A disabled control draws its text greyed, whatever colour the form
//   gives it.
// When the model is destroyed the window hides and deletes itself later.
// Widgets are named after their elements (QObject::objectName).
class QtFormWindow : public QDialog, public FormWindowCore {
 public:
  QtFormWindow(FormModel& form, FormWindowLinks links);

  // The widget of an element; nullptr for timers and event hooks.
  QWidget* Widget(const std::string& element) const;
  QTimer* Timer(const std::string& timer) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool CreateElement(const ElementDescription& element) override;
  QWidget* CreateWidget(const ElementDescription& element, QWidget* parent);
  QWidget* CreateButton(const std::string& name, QWidget* parent);
  QWidget* CreateEdit(const std::string& name, QWidget* parent);
  void WatchMouse(const std::string& element) override;
  bool OnScreen(const std::string& element) const override;

  void ApplyForm(Change change) override;
  void Apply(const std::string& element, Change change) override;
  void ApplyCaption(const std::string& element, QWidget* widget);
  void ApplyFont(const std::string& element, QWidget* widget);
  void ApplyColor(const std::string& element, QWidget* widget);
  void ApplyProgress(const std::string& element, QWidget* widget);
  void ApplyTimer(const std::string& element);
  void AppendLines(const std::string& display, const std::vector<StatusLine>& lines, std::size_t from) override;
  void MoveCaret(const std::string& display, int position) override;
  bool PostApplyPending() override;
  void ModelDestroyed() override;

  std::map<std::string, QWidget*> widgets_;
  std::map<std::string, QTimer*> timers_;
  std::map<const QObject*, std::string> watched_;
};

}  // namespace qel::platform
