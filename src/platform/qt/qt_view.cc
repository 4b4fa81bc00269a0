#include "platform/qt/qt_view.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>
#include <utility>

#include "platform/error.h"
#include "platform/qt/qt_conversions.h"

namespace qel::platform {

// Marks a call of the view inside which events are handled.
class QtView::ContextScope {
 public:
  ContextScope(QtView& view, QEventLoop* loop, FormModel* form) : view_(view) {
    view_.contexts_.push_back({loop, form});
  }
  ~ContextScope() { view_.contexts_.pop_back(); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

  // Whether the form of this context still exists.
  bool FormAlive() const { return view_.contexts_.back().form != nullptr; }

 private:
  QtView& view_;
};

QtView::QtView() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    throw Exception("The Qt view needs a QApplication");
  }
  // Windows are hidden by the program; hiding the last one must not quit.
  QGuiApplication::setQuitOnLastWindowClosed(false);
}

QtView::~QtView() {
  for (auto& [form, window] : windows_) {
    const_cast<FormModel*>(form)->RemoveObserver(this);
    delete window;
  }
  for (QPointer<QtFormWindow>& window : retired_) delete window.data();
}

QtFormWindow* QtView::Window(const FormModel& form) const {
  auto found = windows_.find(&form);
  return found == windows_.end() ? nullptr : found->second;
}

QtFormWindow& QtView::WindowFor(FormModel& form) {
  if (QtFormWindow* window = Window(form)) return *window;
  auto dispatch = [this](const std::function<void()>& handler) { Dispatch(handler); };
  auto close_box = [this, &form] {
    Dispatch([this, &form] {
      form.SetModalResult(ModalResult::kCancel);
      Close(form);
    });
  };
  auto* window = new QtFormWindow(form, dispatch, close_box);
  windows_[&form] = window;
  form.AddObserver(this);
  return *window;
}

void QtView::FormChanged(FormModel& form, const std::string& element, Change change) {
  if (!element.empty()) return;
  bool ends_loops = (change == Change::kShowing && !form.Showing()) ||
                    (change == Change::kModalResult && form.GetModalResult() != ModalResult::kNone &&
                     InModal(form)) ||
                    change == Change::kDestroyed;
  if (!ends_loops) return;
  for (Context& context : contexts_) {
    if (context.form != &form) continue;
    if (context.loop != nullptr) context.loop->quit();
    if (change == Change::kDestroyed) context.form = nullptr;
  }
  if (change == Change::kDestroyed) {
    modal_.erase(std::remove(modal_.begin(), modal_.end(), &form), modal_.end());
    retired_.emplace_back(windows_.at(&form));
    windows_.erase(&form);
  }
}

// --- Events and exceptions ---

void QtView::Dispatch(const std::function<void()>& handler) {
  if (pending_) return;
  try {
    handler();
  } catch (const std::exception& error) {
    try {
      if (!hook_) throw;
      hook_(error);
    } catch (...) {
      pending_ = std::current_exception();
    }
  } catch (...) {
    pending_ = std::current_exception();
  }
  if (pending_ && !contexts_.empty() && contexts_.back().loop != nullptr) contexts_.back().loop->quit();
}

void QtView::RethrowPending() {
  if (!pending_) return;
  std::exception_ptr error = std::exchange(pending_, nullptr);
  std::rethrow_exception(error);
}

void QtView::ProcessPendingEvents() {
  {
    ContextScope scope(*this, nullptr, nullptr);
    QCoreApplication::processEvents();
  }
  RethrowPending();
}

void QtView::WaitAndHandleEvent() {
  {
    ContextScope scope(*this, nullptr, nullptr);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  RethrowPending();
}

// --- Forms ---

void QtView::Place(QtFormWindow& window, const FormModel& form, const FormModel* owner) {
  QRect area;
  switch (form.Description().position) {
    case FormPosition::kDefault: return;
    case FormPosition::kOwnerCenter:
      if (owner != nullptr && Window(*owner) != nullptr && owner->Showing()) {
        area = Window(*owner)->geometry();
        break;
      }
      [[fallthrough]];
    case FormPosition::kScreenCenter:
      if (QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
      break;
  }
  if (area.isValid()) window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
}

void QtView::Show(FormModel& form) {
  QtFormWindow& window = WindowFor(form);
  if (form.Showing()) return;
  Place(window, form, nullptr);
  window.show();
  form.SetShowing(true);
  form.Fire(Event::kShow);
}

void QtView::Close(FormModel& form) {
  if (QtFormWindow* window = Window(form)) window->hide();
  if (InModal(form) && form.GetModalResult() == ModalResult::kNone) form.SetModalResult(ModalResult::kCancel);
  form.SetShowing(false);
}

void QtView::RunMessageLoop(FormModel& main_form) {
  if (show_main_form_ && !main_form.Showing()) Show(main_form);
  if (!main_form.Showing()) return;
  {
    QEventLoop loop;
    ContextScope scope(*this, &loop, &main_form);
    loop.exec();
  }
  RethrowPending();
}

bool QtView::InModal(const FormModel& form) const {
  return std::find(modal_.begin(), modal_.end(), &form) != modal_.end();
}

void QtView::EndModal(FormModel& form) {
  modal_.erase(std::remove(modal_.begin(), modal_.end(), &form), modal_.end());
  if (QtFormWindow* window = Window(form)) {
    window->hide();
    window->setWindowModality(Qt::NonModal);
  }
  form.SetShowing(false);
}

ModalResult QtView::ShowModal(FormModel& form, FormModel* owner) {
  QtFormWindow& window = WindowFor(form);
  if (form.Showing()) throw Exception(form.Name() + " is already showing and cannot be shown modally");
  form.SetModalResult(ModalResult::kNone);
  window.setWindowModality(Qt::ApplicationModal);
  Place(window, form, owner);
  modal_.push_back(&form);
  window.show();
  form.SetShowing(true);
  bool alive = true;
  {
    QEventLoop loop;
    ContextScope scope(*this, &loop, &form);
    try {
      form.Fire(Event::kShow);
    } catch (...) {
      EndModal(form);
      throw;
    }
    if (scope.FormAlive() && form.Showing() && form.GetModalResult() == ModalResult::kNone && !pending_) {
      loop.exec();
    }
    alive = scope.FormAlive();
  }
  if (alive) EndModal(form);
  RethrowPending();
  return alive ? form.GetModalResult() : ModalResult::kCancel;
}

void QtView::Repaint(FormModel& form) {
  if (QtFormWindow* window = Window(form)) {
    window->ApplyPendingChanges();
    // Qt has marked what the changes touched: painting that part now is all
    // a repaint needs, and costs far less than the whole window.
    QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
  }
}

void QtView::Repaint(FormModel& form, const std::string& element) {
  form.Bounds(element);  // raises for an unknown element
  if (QtFormWindow* window = Window(form)) {
    window->ApplyPendingChanges();
    if (QWidget* widget = window->Widget(element)) widget->repaint();
  }
}

// --- Boxes ---

void QtView::ShowMessage(const std::string& text) {
  {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title_), DisplayText(text), QMessageBox::Ok);
    ContextScope scope(*this, nullptr, nullptr);
    box.exec();
  }
  RethrowPending();
}

bool QtView::Confirm(const std::string& text) {
  QMessageBox::StandardButton answer;
  {
    QMessageBox box(QMessageBox::Question, QString::fromStdString(title_), DisplayText(text),
                    QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    ContextScope scope(*this, nullptr, nullptr);
    answer = static_cast<QMessageBox::StandardButton>(box.exec());
  }
  RethrowPending();
  return answer == QMessageBox::Yes;
}

}  // namespace qel::platform
