/*
 * Keeps one QtFormWindow per form model, keyed by the model's address, and carries out ViewCore's
 * window, event and box requests with Qt. OpenWindow creates windows, and the show, hide and
 * end-modal calls change their visibility and modality. DropWindow moves a window into retired_,
 * where a QPointer notices when the window deletes itself. Waiting runs Qt's event loop, and
 * loops_ records the nested QEventLoops so that WakeWaits can end them.
 */
#include "platform/qt/qt_view.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include "platform/error.h"
#include "platform/qt/qt_conversions.h"

namespace qel::platform {

QtView::QtView() {
  // qobject_cast fails for a plain QCoreApplication, which cannot host widgets.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    throw Exception("The Qt view needs a QApplication");
  }
  // Windows are hidden by the program; hiding the last one must not quit.
  QGuiApplication::setQuitOnLastWindowClosed(false);
}

QtView::~QtView() {
  for (auto& [form, window] : windows_) delete window;
  // A retired window that has already deleted itself leaves a null QPointer, and delete on nullptr
  // does nothing.
  for (QPointer<QtFormWindow>& window : retired_) delete window.data();
}

QtFormWindow* QtView::Window(const FormModel& form) const {
  auto found = windows_.find(&form);
  return found == windows_.end() ? nullptr : found->second;
}

// --- Windows ---

void QtView::OpenWindow(FormModel& form) {
  // Only the first call for a form creates a window; later calls keep the existing one.
  if (Window(form) == nullptr) windows_[&form] = new QtFormWindow(form, LinksFor(form));
}

void QtView::ShowFormWindow(FormModel& form, Placement placement, bool modal) {
  // The form's window must already be open, because the pointer is dereferenced.
  QtFormWindow& window = *Window(form);
  if (modal) window.setWindowModality(Qt::ApplicationModal);
  if (placement.centred) Centre(window, placement.owner);
  window.show();
}

void QtView::Centre(QtFormWindow& window, const FormModel* owner) {
  QRect area;
  if (owner != nullptr && Window(*owner) != nullptr) {
    area = Window(*owner)->geometry();
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  // For example, a 400x300 window over a 1920x1080 area at the origin moves to (759, 389), since
  // QRect::center is (959, 539). With no owner window and no screen the area is invalid, and the
  // position stays as it was.
  if (area.isValid()) window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
}

void QtView::HideFormWindow(FormModel& form) {
  if (QtFormWindow* window = Window(form)) window->hide();
}

void QtView::EndModalWindow(FormModel* form) {
  QtFormWindow* window = form == nullptr ? nullptr : Window(*form);
  if (window == nullptr) return;
  window->hide();
  // ShowFormWindow sets modality only for modal shows, so a later non-modal show would stay modal
  // unless it is reset here.
  window->setWindowModality(Qt::NonModal);
}

void QtView::DropWindow(FormModel& form) {
  // at() requires the form to have a window. The window is not deleted here: it deletes itself
  // through deleteLater, and the QPointer then becomes null.
  retired_.emplace_back(windows_.at(&form));
  windows_.erase(&form);
}

void QtView::RepaintWindow(FormModel& form, const std::string& element) {
  QtFormWindow* window = Window(form);
  if (window == nullptr) return;
  // Pending model changes reach the widgets first, so the paint shows them.
  window->ApplyPendingChanges();
  if (element.empty()) {
    // Qt has marked what the changes touched: painting that part now is all
    // a repaint needs, and costs far less than the whole window.
    QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
  } else if (QWidget* widget = window->Widget(element)) {
    // repaint paints at once instead of waiting for the event loop.
    widget->repaint();
  }
}

// --- Events ---

void QtView::HandlePendingEvents() { QCoreApplication::processEvents(); }

void QtView::WaitForEvent() { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }

void QtView::HandleEventsWhile(const std::function<bool()>& go_on) {
  // Each pass runs a fresh loop until WakeWaits quits it; go_on is then asked again, so a wake
  // while go_on still holds starts another loop.
  while (go_on()) {
    QEventLoop loop;
    loops_.push_back(&loop);
    loop.exec();
    loops_.pop_back();
  }
}

void QtView::WakeWaits() {
  for (QEventLoop* loop : loops_) loop->quit();
}

// --- Boxes ---

void QtView::ShowMessageBox(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(Title()), DisplayText(text), QMessageBox::Ok);
  box.exec();
}

bool QtView::ShowConfirmationBox(const std::string& text) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(Title()), DisplayText(text),
                  QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  // Escape answers No and Enter answers Yes.
  return box.exec() == QMessageBox::Yes;
}

}  // namespace qel::platform
