/*
 * Builds the Qt dialog of one form and keeps it in step with its FormModel. The constructor calls
 * the core's Build(), and CreateElement makes each element's object and records it by name in
 * widgets_ or timers_. Model changes then reach the widgets through Apply, ApplyForm, AppendLines
 * and MoveCaret. Qt signals, filtered mouse events, Escape and the close button go back to the
 * core as DeliverClick, DeliverTick, DeliverMouse, TextEdited, EscapePressed and CloseRequested.
 * Each connection copies its element name into the lambda, so it does not depend on the
 * description staying alive.
 */
#include "platform/qt/qt_form_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>
#include <utility>

#include "platform/qt/busy_indicator.h"
#include "platform/qt/qt_conversions.h"

namespace qel::platform {
namespace {

// Anything other than centre or right, including kLeft, falls back to left alignment.
Qt::Alignment ToQtAlignment(TextAlign align) {
  switch (align) {
    case TextAlign::kCenter: return Qt::AlignHCenter;
    case TextAlign::kRight: return Qt::AlignRight;
    case TextAlign::kLeft: break;
  }
  return Qt::AlignLeft;
}

// Called only for a bevel other than kNone, so every bevel except kRaised draws sunken.
QFrame::Shadow ToShadow(Bevel bevel) { return bevel == Bevel::kRaised ? QFrame::Raised : QFrame::Sunken; }

QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.width, r.height); }

Qt::WindowFlags FlagsFor(BorderStyle border) {
  // CustomizeWindowHint drops the default decorations, leaving a title bar and, only for
  // kDialogCloseBox, a close button; no minimise or maximise buttons appear.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (border == BorderStyle::kDialogCloseBox) flags |= Qt::WindowCloseButtonHint;
  return flags;
}

// The palette role that receives a form's text colour; a progress bar's text is hidden, so its
// colour goes to Highlight, the role Qt styles use for the bar's fill.
QPalette::ColorRole TextRole(ElementKind kind) {
  switch (kind) {
    case ElementKind::kButton: return QPalette::ButtonText;
    case ElementKind::kEdit:
    case ElementKind::kStatusDisplay: return QPalette::Text;
    case ElementKind::kProgressBar: return QPalette::Highlight;
    default: return QPalette::WindowText;
  }
}

}  // namespace

QtFormWindow::QtFormWindow(FormModel& form, FormWindowLinks links)
    : QDialog(nullptr, FlagsFor(form.Description().border)), FormWindowCore(form, std::move(links)) {
  setObjectName(QString::fromStdString(form.Name()));
  // The size is fixed by ApplyForm, so a resize grip would do nothing.
  setSizeGripEnabled(false);
  Build();
}

// nullptr for unknown names, timers and event hooks, so callers must check before use.
QWidget* QtFormWindow::Widget(const std::string& element) const {
  auto found = widgets_.find(element);
  return found == widgets_.end() ? nullptr : found->second;
}

QTimer* QtFormWindow::Timer(const std::string& timer) const {
  auto found = timers_.find(timer);
  return found == timers_.end() ? nullptr : found->second;
}

// --- Building ---

bool QtFormWindow::CreateElement(const ElementDescription& element) {
  const std::string name = element.name;
  // Timers get no widget: the window owns each one as its parent, and a single-shot timer fires
  // once per start until ApplyTimer starts it again.
  if (element.kind == ElementKind::kTimer) {
    auto* timer = new QTimer(this);
    timer->setObjectName(QString::fromStdString(name));
    timer->setSingleShot(true);
    timers_[name] = timer;
    QObject::connect(timer, &QTimer::timeout, this, [this, name] { DeliverTick(name); });
    return true;
  }
  // A named parent must already be in widgets_, where at() throws std::out_of_range otherwise;
  // parents must be created before their children.
  QWidget* parent = element.parent.empty() ? static_cast<QWidget*>(this) : widgets_.at(element.parent);
  QWidget* widget = CreateWidget(element, parent);
  // An element without a widget, such as an event hook, reports false and is not entered in
  // widgets_.
  if (widget == nullptr) return false;
  widget->setObjectName(QString::fromStdString(name));
  widgets_[name] = widget;
  return true;
}

QWidget* QtFormWindow::CreateWidget(const ElementDescription& element, QWidget* parent) {
  switch (element.kind) {
    case ElementKind::kPanel: {
      auto* panel = new QLabel(parent);
      // Plain text keeps markup in captions from being interpreted.
      panel->setTextFormat(Qt::PlainText);
      panel->setAlignment(Qt::AlignCenter);
      if (element.bevel != Bevel::kNone) panel->setFrameStyle(QFrame::Panel | ToShadow(element.bevel));
      return panel;
    }
    case ElementKind::kLabel: {
      auto* label = new QLabel(parent);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(ToQtAlignment(element.text_align) | Qt::AlignTop);
      // QLabel has no clicked signal, so a label's clicks reach DeliverClick only through
      // eventFilter once the label is watched.
      if (!element.events.on_click.empty()) label->setCursor(Qt::PointingHandCursor);
      return label;
    }
    case ElementKind::kProgressBar: {
      auto* bar = new QProgressBar(parent);
      // The percentage text is hidden; only the bar is drawn.
      bar->setTextVisible(false);
      return bar;
    }
    case ElementKind::kStatusDisplay: {
      auto* display = new QTextEdit(parent);
      display->setReadOnly(true);
      display->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      display->setLineWrapMode(QTextEdit::WidgetWidth);
      // A read-only display: an undo record for every line would only grow.
      display->setUndoRedoEnabled(false);
      return display;
    }
    case ElementKind::kButton: return CreateButton(element.name, parent);
    case ElementKind::kAnimation: return new BusyIndicator(parent);
    case ElementKind::kEdit: return CreateEdit(element.name, parent);
    case ElementKind::kTimer:
    // Timers are handled in CreateElement before this point, and an event hook yields nullptr, so
    // CreateElement returns false for it.
    case ElementKind::kEventHook: return nullptr;
  }
  // Reached only for a value outside the enumerators.
  return nullptr;
}

QWidget* QtFormWindow::CreateButton(const std::string& name, QWidget* parent) {
  auto* button = new QPushButton(parent);
  // Enter must not press a button behind the logic's back.
  button->setAutoDefault(false);
  button->setDefault(false);
  // clicked also fires for Space, and for a press released inside the button, so eventFilter skips
  // buttons to avoid a second click.
  QObject::connect(button, &QPushButton::clicked, this, [this, name] { DeliverClick(name); });
  return button;
}

QWidget* QtFormWindow::CreateEdit(const std::string& name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  // textEdited fires only for the user's edits, not for setText, so Apply mirroring the model's
  // text does not come back as an edit.
  QObject::connect(edit, &QLineEdit::textEdited, this,
                   [this, name](const QString& text) { TextEdited(name, text.toStdString()); });
  return edit;
}

// Records which element a widget belongs to so that eventFilter can name it; the element must have
// a widget, because the result is dereferenced.
void QtFormWindow::WatchMouse(const std::string& element) {
  QWidget* widget = Widget(element);
  watched_[widget] = element;
  widget->installEventFilter(this);
}

bool QtFormWindow::eventFilter(QObject* watched, QEvent* event) {
  auto found = watched_.find(watched);
  // Unwatched objects, and any event after the model is gone, get only the default handling.
  if (found == watched_.end() || Model() == nullptr) return QDialog::eventFilter(watched, event);
  const std::string name = found->second;
  switch (event->type()) {
    case QEvent::Enter: DeliverMouse(name, Event::kMouseEnter); break;
    case QEvent::Leave: DeliverMouse(name, Event::kMouseLeave); break;
    // The release must come from the left button and fall inside the widget, so dragging off
    // before letting go cancels the click. For example, a 100x20 label released at (120, 5)
    // delivers nothing.
    case QEvent::MouseButtonRelease:
      if (auto* mouse = static_cast<QMouseEvent*>(event);
          mouse->button() == Qt::LeftButton && Model()->Kind(name) != ElementKind::kButton &&
          static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint())) {
        DeliverClick(name);
      }
      break;
    default: break;
  }
  // The filter never consumes the event, so the widget still sees it.
  return QDialog::eventFilter(watched, event);
}

bool QtFormWindow::OnScreen(const std::string& element) const {
  const QWidget* widget = Widget(element);
  // isVisible is false when any ancestor is hidden, not only when the widget itself is.
  return widget != nullptr && widget->isVisible();
}

// --- Mirroring the model ---

bool QtFormWindow::PostApplyPending() {
  // Queued on this window, so ApplyPendingChanges runs later from the event loop; Qt drops the
  // call if the window is deleted first. The true result reports that the call was posted.
  QMetaObject::invokeMethod(this, [this] { ApplyPendingChanges(); }, Qt::QueuedConnection);
  return true;
}

void QtFormWindow::ModelDestroyed() {
  // Timers stop so that no tick reaches the core after the model is gone. deleteLater waits for
  // control to return to the event loop, so the current call finishes on a live object.
  for (auto& [name, timer] : timers_) timer->stop();
  hide();
  deleteLater();
}

void QtFormWindow::ApplyForm(Change change) {
  if (change == Change::kCaption) setWindowTitle(DisplayText(Model()->FormCaption()));
  // setFixedSize pins both the minimum and the maximum, so the user cannot resize the form.
  if (change == Change::kBounds) setFixedSize(Model()->FormWidth(), Model()->FormHeight());
}

void QtFormWindow::Apply(const std::string& element, Change change) {
  // Timers are handled first because they have no widget.
  if (change == Change::kTimer) return ApplyTimer(element);
  QWidget* widget = Widget(element);
  if (widget == nullptr) return;
  const FormModel& form = *Model();
  switch (change) {
    case Change::kCaption: return ApplyCaption(element, widget);
    case Change::kVisible: return widget->setVisible(form.Visible(element));
    case Change::kEnabled: return widget->setEnabled(form.Enabled(element));
    case Change::kBounds: return widget->setGeometry(ToQRect(form.Bounds(element)));
    case Change::kFont: return ApplyFont(element, widget);
    case Change::kColor: return ApplyColor(element, widget);
    case Change::kProgress: return ApplyProgress(element, widget);
    case Change::kText:
      if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        QString text = QString::fromStdString(form.Text(element));
        // Only a real difference is written: setText moves the caret to the end, so echoing the
        // user's own typing back would make the caret jump.
        if (edit->text() != text) edit->setText(text);
      }
      return;
    case Change::kScrollToCaret:
      // Scrolls so that the caret, placed by MoveCaret, comes into view.
      if (auto* display = qobject_cast<QTextEdit*>(widget)) display->ensureCursorVisible();
      return;
    default: return;
  }
}

void QtFormWindow::ApplyCaption(const std::string& element, QWidget* widget) {
  QString caption = DisplayText(Model()->Caption(element));
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(caption);
    label->setWordWrap(Model()->WordWrap(element));
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(caption);
  }
}

void QtFormWindow::ApplyFont(const std::string& element, QWidget* widget) {
  // Only bold and underline come from the model; the family and size stay the widget's own.
  FontStyle style = Model()->Font(element);
  QFont font = widget->font();
  font.setBold(style.bold);
  font.setUnderline(style.underline);
  widget->setFont(font);
}

void QtFormWindow::ApplyColor(const std::string& element, QWidget* widget) {
  QPalette palette = widget->palette();
  const QPalette::ColorRole role = TextRole(Model()->Kind(element));
  // The style's palette for this widget, so a default colour restores the standard one instead of
  // keeping the last colour set.
  const QPalette standard = QApplication::palette(widget);
  const QColor color = ToQColor(Model()->TextColor(element), palette);
  // Only the Active and Inactive groups take the form's colour; the Disabled group is set below.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, role, color.isValid() ? color : standard.color(group, role));
  }
  // A control the user cannot act on keeps the style's greyed text.
  palette.setColor(QPalette::Disabled, role, standard.color(QPalette::Disabled, role));
  widget->setPalette(palette);
}

void QtFormWindow::ApplyProgress(const std::string& element, QWidget* widget) {
  auto* bar = qobject_cast<QProgressBar*>(widget);
  if (bar == nullptr) return;
  // Range goes before value because setValue ignores a value outside the current range. For
  // example, moving from 0–10 to 0–200 with position 150 would lose the 150 in the other order.
  bar->setRange(Model()->ProgressMin(element), Model()->ProgressMax(element));
  bar->setValue(Model()->ProgressPosition(element));
}

void QtFormWindow::ApplyTimer(const std::string& element) {
  QTimer* timer = Timer(element);
  if (timer == nullptr) return;
  // Disabling stops any countdown at once.
  if (!Model()->TimerEnabled(element)) {
    timer->stop();
  } else if (!timer->isActive() || timer->interval() != Model()->TimerInterval(element)) {
    timer->start(Model()->TimerInterval(element));
  }
}

void QtFormWindow::AppendLines(const std::string& display, const std::vector<StatusLine>& lines,
                               std::size_t from) {
  auto* edit = qobject_cast<QTextEdit*>(Widget(display));
  if (edit == nullptr) return;
  // A separate cursor at the end, so appending neither moves the user's caret nor changes the
  // selection.
  QTextCursor cursor(edit->document());
  cursor.movePosition(QTextCursor::End);
  // One edit: the document is laid out once for all the new lines.
  cursor.beginEditBlock();
  for (std::size_t line = from; line < lines.size(); ++line) {
    // The first entry fills the document's first, empty block, and each later entry starts a new
    // block. For example, from 2 with 4 lines inserts a block before each of the last two.
    if (line > 0) cursor.insertBlock();
    QTextCharFormat format;
    QColor color = ToQColor(lines[line].color, edit->palette());
    format.setForeground(color.isValid() ? color : edit->palette().color(QPalette::Text));
    format.setFontWeight(lines[line].bold ? QFont::Bold : QFont::Normal);
    cursor.insertText(DisplayText(lines[line].text), format);
  }
  cursor.endEditBlock();
}

void QtFormWindow::MoveCaret(const std::string& display, int position) {
  auto* edit = qobject_cast<QTextEdit*>(Widget(display));
  if (edit == nullptr) return;
  QTextCursor cursor(edit->document());
  // characterCount includes the final paragraph separator, so the last caret position is one less.
  // For example, with "abc" the count is 4: a position of 10 becomes 3 and a position of -5
  // becomes 0.
  int last = edit->document()->characterCount() - 1;
  // std::max keeps the upper bound from falling below the lower one, which std::clamp requires.
  cursor.setPosition(std::clamp(position, 0, std::max(0, last)));
  edit->setTextCursor(cursor);
}

// --- Keys and the close button ---

void QtFormWindow::keyPressEvent(QKeyEvent* event) {
  // QDialog's own Escape handling would reject and hide the dialog; here Escape only goes to the
  // core.
  if (event->key() != Qt::Key_Escape) return QDialog::keyPressEvent(event);
  EscapePressed();
}

void QtFormWindow::closeEvent(QCloseEvent* event) {
  // The program hides its windows itself; a close request comes from the
  // window manager.
  event->ignore();
  // The core decides what the request does.
  CloseRequested();
}

}  // namespace qel::platform
