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

Qt::Alignment ToQtAlignment(TextAlign align) {
  switch (align) {
    case TextAlign::kCenter: return Qt::AlignHCenter;
    case TextAlign::kRight: return Qt::AlignRight;
    case TextAlign::kLeft: break;
  }
  return Qt::AlignLeft;
}

QFrame::Shadow ToShadow(Bevel bevel) { return bevel == Bevel::kRaised ? QFrame::Raised : QFrame::Sunken; }

QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.width, r.height); }

Qt::WindowFlags FlagsFor(BorderStyle border) {
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (border == BorderStyle::kDialogCloseBox) flags |= Qt::WindowCloseButtonHint;
  return flags;
}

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

QtFormWindow::QtFormWindow(FormModel& form, Dispatch dispatch, std::function<void()> close_box)
    : QDialog(nullptr, FlagsFor(form.Description().border)),
      form_(&form),
      dispatch_(std::move(dispatch)),
      close_box_(std::move(close_box)) {
  setObjectName(QString::fromStdString(form.Name()));
  setSizeGripEnabled(false);
  Build();
  form.AddObserver(this);
}

QtFormWindow::~QtFormWindow() {
  if (form_ != nullptr) form_->RemoveObserver(this);
}

QWidget* QtFormWindow::Widget(const std::string& element) const {
  auto found = widgets_.find(element);
  return found == widgets_.end() ? nullptr : found->second;
}

QTimer* QtFormWindow::Timer(const std::string& timer) const {
  auto found = timers_.find(timer);
  return found == timers_.end() ? nullptr : found->second;
}

// --- Building ---

void QtFormWindow::Build() {
  ApplyForm(Change::kCaption);
  ApplyForm(Change::kBounds);
  for (const ElementDescription& element : form_->Description().elements) {
    if (element.kind == ElementKind::kTimer) {
      CreateTimer(element.name);
      continue;
    }
    QWidget* parent = element.parent.empty() ? static_cast<QWidget*>(this) : widgets_.at(element.parent);
    QWidget* widget = CreateWidget(element, parent);
    if (widget == nullptr) continue;
    widget->setObjectName(QString::fromStdString(element.name));
    widgets_[element.name] = widget;
    WatchMouse(widget, element);
    for (Change change : {Change::kCaption, Change::kVisible, Change::kEnabled, Change::kBounds, Change::kFont,
                          Change::kColor, Change::kProgress, Change::kText, Change::kLineAppended}) {
      Apply(element.name, change);
    }
  }
}

QWidget* QtFormWindow::CreateWidget(const ElementDescription& element, QWidget* parent) {
  switch (element.kind) {
    case ElementKind::kPanel: {
      auto* panel = new QLabel(parent);
      panel->setTextFormat(Qt::PlainText);
      panel->setAlignment(Qt::AlignCenter);
      if (element.bevel != Bevel::kNone) panel->setFrameStyle(QFrame::Panel | ToShadow(element.bevel));
      return panel;
    }
    case ElementKind::kLabel: {
      auto* label = new QLabel(parent);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(ToQtAlignment(element.text_align) | Qt::AlignTop);
      if (!element.events.on_click.empty()) label->setCursor(Qt::PointingHandCursor);
      return label;
    }
    case ElementKind::kProgressBar: {
      auto* bar = new QProgressBar(parent);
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
    case ElementKind::kButton: return CreateButton(element.name);
    case ElementKind::kAnimation: return new BusyIndicator(parent);
    case ElementKind::kEdit: return CreateEdit(element.name);
    case ElementKind::kTimer:
    case ElementKind::kEventHook: return nullptr;
  }
  return nullptr;
}

QWidget* QtFormWindow::CreateButton(const std::string& name) {
  const ElementDescription& element = form_->Description().Element(name);
  QWidget* parent = element.parent.empty() ? static_cast<QWidget*>(this) : widgets_.at(element.parent);
  auto* button = new QPushButton(parent);
  // Enter must not press a button behind the logic's back.
  button->setAutoDefault(false);
  button->setDefault(false);
  QObject::connect(button, &QPushButton::clicked, this, [this, name] {
    dispatch_([this, name] {
      if (form_ != nullptr) form_->Click(name);
    });
  });
  return button;
}

QWidget* QtFormWindow::CreateEdit(const std::string& name) {
  const ElementDescription& element = form_->Description().Element(name);
  QWidget* parent = element.parent.empty() ? static_cast<QWidget*>(this) : widgets_.at(element.parent);
  auto* edit = new QLineEdit(parent);
  QObject::connect(edit, &QLineEdit::textEdited, this, [this, name](const QString& text) {
    if (form_ != nullptr) form_->SetText(name, text.toStdString());
  });
  return edit;
}

void QtFormWindow::CreateTimer(const std::string& name) {
  auto* timer = new QTimer(this);
  timer->setObjectName(QString::fromStdString(name));
  timer->setSingleShot(true);
  timers_[name] = timer;
  QObject::connect(timer, &QTimer::timeout, this, [this, name] {
    dispatch_([this, name] {
      if (form_ != nullptr) form_->Tick(name);
    });
    ApplyTimer(name);
  });
  ApplyTimer(name);
}

void QtFormWindow::WatchMouse(QWidget* widget, const ElementDescription& element) {
  const ElementEvents& events = element.events;
  bool label_click = element.kind != ElementKind::kButton && !events.on_click.empty();
  if (!label_click && events.on_mouse_enter.empty() && events.on_mouse_leave.empty()) return;
  watched_[widget] = element.name;
  widget->installEventFilter(this);
}

bool QtFormWindow::eventFilter(QObject* watched, QEvent* event) {
  auto found = watched_.find(watched);
  if (found == watched_.end() || form_ == nullptr) return QDialog::eventFilter(watched, event);
  const std::string name = found->second;
  std::function<void()> handler;
  switch (event->type()) {
    case QEvent::Enter: handler = [this, name] { if (form_) form_->Fire(name, Event::kMouseEnter); }; break;
    case QEvent::Leave: handler = [this, name] { if (form_) form_->Fire(name, Event::kMouseLeave); }; break;
    case QEvent::MouseButtonRelease:
      if (auto* mouse = static_cast<QMouseEvent*>(event);
          mouse->button() == Qt::LeftButton && form_->Kind(name) != ElementKind::kButton &&
          static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint())) {
        handler = [this, name] { if (form_) form_->Click(name); };
      }
      break;
    default: break;
  }
  if (handler) dispatch_(handler);
  return QDialog::eventFilter(watched, event);
}

// --- Mirroring the model ---

void QtFormWindow::FormChanged(FormModel&, const std::string& element, Change change) {
  if (change == Change::kDestroyed) {
    form_ = nullptr;
    for (auto& [name, timer] : timers_) timer->stop();
    hide();
    deleteLater();
    return;
  }
  if (element.empty()) {
    ApplyForm(change);
  } else if (change == Change::kProgress || change == Change::kLineAppended || change == Change::kCaret ||
             change == Change::kScrollToCaret) {
    Gather(element, change);
  } else {
    Apply(element, change);
  }
}

void QtFormWindow::Gather(const std::string& element, Change change) {
  PendingChanges& pending = pending_[element];
  pending.progress = pending.progress || change == Change::kProgress;
  pending.lines = pending.lines || change == Change::kLineAppended || change == Change::kCaret;
  pending.scroll = pending.scroll || change == Change::kScrollToCaret;
  if (pending_queued_) return;
  pending_queued_ = true;
  QMetaObject::invokeMethod(this, [this] { ApplyPendingChanges(); }, Qt::QueuedConnection);
}

void QtFormWindow::ApplyPendingChanges() {
  pending_queued_ = false;
  const std::map<std::string, PendingChanges> pending = std::exchange(pending_, {});
  if (form_ == nullptr) return;
  for (const auto& [element, changes] : pending) {
    QWidget* widget = Widget(element);
    if (changes.progress) ApplyProgress(element, widget);
    if (changes.lines) AppendLines(element, widget);
    auto* display = qobject_cast<QTextEdit*>(widget);
    if (display != nullptr && changes.scroll) display->ensureCursorVisible();
  }
}

void QtFormWindow::ApplyForm(Change change) {
  if (change == Change::kCaption) setWindowTitle(DisplayText(form_->FormCaption()));
  if (change == Change::kBounds) setFixedSize(form_->FormWidth(), form_->FormHeight());
}

void QtFormWindow::Apply(const std::string& element, Change change) {
  if (change == Change::kTimer) return ApplyTimer(element);
  QWidget* widget = Widget(element);
  if (widget == nullptr) return;
  switch (change) {
    case Change::kCaption: return ApplyCaption(element, widget);
    case Change::kVisible: return widget->setVisible(form_->Visible(element));
    case Change::kEnabled: return widget->setEnabled(form_->Enabled(element));
    case Change::kBounds: return widget->setGeometry(ToQRect(form_->Bounds(element)));
    case Change::kFont: return ApplyFont(element, widget);
    case Change::kColor: return ApplyColor(element, widget);
    case Change::kProgress: return ApplyProgress(element, widget);
    case Change::kText:
      if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        QString text = QString::fromStdString(form_->Text(element));
        if (edit->text() != text) edit->setText(text);
      }
      return;
    case Change::kLineAppended: return AppendLines(element, widget);
    default: return;
  }
}

void QtFormWindow::ApplyCaption(const std::string& element, QWidget* widget) {
  QString caption = DisplayText(form_->Caption(element));
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(caption);
    label->setWordWrap(form_->WordWrap(element));
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(caption);
  }
}

void QtFormWindow::ApplyFont(const std::string& element, QWidget* widget) {
  FontStyle style = form_->Font(element);
  QFont font = widget->font();
  font.setBold(style.bold);
  font.setUnderline(style.underline);
  widget->setFont(font);
}

void QtFormWindow::ApplyColor(const std::string& element, QWidget* widget) {
  QPalette palette = widget->palette();
  QPalette::ColorRole role = TextRole(form_->Kind(element));
  QColor color = ToQColor(form_->TextColor(element), palette);
  palette.setColor(role, color.isValid() ? color : QApplication::palette(widget).color(role));
  widget->setPalette(palette);
}

void QtFormWindow::ApplyProgress(const std::string& element, QWidget* widget) {
  auto* bar = qobject_cast<QProgressBar*>(widget);
  if (bar == nullptr) return;
  bar->setRange(form_->ProgressMin(element), form_->ProgressMax(element));
  bar->setValue(form_->ProgressPosition(element));
}

void QtFormWindow::ApplyTimer(const std::string& element) {
  QTimer* timer = Timer(element);
  if (timer == nullptr || form_ == nullptr) return;
  if (!form_->TimerEnabled(element)) {
    timer->stop();
  } else if (!timer->isActive() || timer->interval() != form_->TimerInterval(element)) {
    timer->start(form_->TimerInterval(element));
  }
}

void QtFormWindow::AppendLines(const std::string& element, QWidget* widget) {
  auto* display = qobject_cast<QTextEdit*>(widget);
  if (display == nullptr) return;
  const std::vector<StatusLine>& lines = form_->Lines(element);
  std::size_t& shown = lines_shown_[element];
  QTextCursor cursor(display->document());
  cursor.movePosition(QTextCursor::End);
  // One edit: the document is laid out once for all the new lines.
  cursor.beginEditBlock();
  for (; shown < lines.size(); ++shown) {
    if (shown > 0) cursor.insertBlock();
    QTextCharFormat format;
    QColor color = ToQColor(lines[shown].color, display->palette());
    format.setForeground(color.isValid() ? color : display->palette().color(QPalette::Text));
    format.setFontWeight(lines[shown].bold ? QFont::Bold : QFont::Normal);
    cursor.insertText(DisplayText(lines[shown].text), format);
  }
  cursor.endEditBlock();
  MoveCaret(element, widget);
}

void QtFormWindow::MoveCaret(const std::string& element, QWidget* widget) {
  auto* display = qobject_cast<QTextEdit*>(widget);
  if (display == nullptr) return;
  QTextCursor cursor(display->document());
  int last = display->document()->characterCount() - 1;
  cursor.setPosition(std::clamp(form_->CaretPosition(element), 0, std::max(0, last)));
  display->setTextCursor(cursor);
}

// --- Keys and the close button ---

void QtFormWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape) return QDialog::keyPressEvent(event);
  if (form_ == nullptr) return;
  for (const ElementDescription& element : form_->Description().elements) {
    if (element.kind != ElementKind::kButton || element.button_kind != ButtonKind::kCancel) continue;
    auto* button = qobject_cast<QPushButton*>(Widget(element.name));
    if (button != nullptr && button->isVisible() && button->isEnabled()) return button->click();
  }
}

void QtFormWindow::closeEvent(QCloseEvent* event) {
  // The program hides its windows itself; a close request comes from the
  // window manager and is honoured only through a close box.
  event->ignore();
  if (form_ != nullptr && form_->Description().border == BorderStyle::kDialogCloseBox) close_box_();
}

}  // namespace qel::platform
