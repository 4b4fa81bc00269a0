/*
 * Keeps one toolkit window in step with its form model. Build gives each element's control the
 * model's state, then observes the model. FormChanged applies most changes at once, but it gathers
 * progress and status-display changes per element for one posted ApplyPendingChanges. User actions
 * reach the model as handlers passed to the view's dispatch link. After kDestroyed, form_ is null
 * and access to the model stops.
 */
#include "platform/view/form_window_core.h"

#include <utility>

#include "platform/view/escape_key.h"

namespace qel::platform {
namespace {

// The state an element's control takes when it is made; timers and
// gathered changes come their own way.
constexpr Change kInitialState[] = {Change::kCaption, Change::kVisible, Change::kEnabled,
                                    Change::kBounds,  Change::kFont,    Change::kColor,
                                    Change::kProgress, Change::kText,   Change::kLineAppended};

bool Gathered(Change change) {
  return change == Change::kProgress || change == Change::kLineAppended || change == Change::kCaret ||
         change == Change::kScrollToCaret;
}

}  // namespace

FormWindowCore::FormWindowCore(FormModel& form, FormWindowLinks links) : form_(&form), links_(std::move(links)) {}

FormWindowCore::~FormWindowCore() {
  if (form_ != nullptr) form_->RemoveObserver(this);
}

bool FormWindowCore::MouseWatched(const ElementDescription& element) {
  const ElementEvents& events = element.events;
  const bool clickable = element.kind != ElementKind::kButton && !events.on_click.empty();
  return clickable || !events.on_mouse_enter.empty() || !events.on_mouse_leave.empty();
}

void FormWindowCore::Build() {
  ApplyForm(Change::kCaption);
  ApplyForm(Change::kBounds);
  for (const ElementDescription& element : form_->Description().elements) {
    // Elements with no control get no state and no mouse watching.
    if (!CreateElement(element)) continue;
    // A timer is only armed.
    if (element.kind == ElementKind::kTimer) {
      Apply(element.name, Change::kTimer);
      continue;
    }
    if (MouseWatched(element)) WatchMouse(element.name);
    // Initial lines go through Mirror, not Gather, so the display starts full.
    for (Change change : kInitialState) Mirror(element.name, change);
  }
  // Observing starts only after every control exists.
  form_->AddObserver(this);
}

// --- Mirroring the model ---

void FormWindowCore::FormChanged(FormModel&, const std::string& element, Change change) {
  // Cleared first, so Model() is null inside ModelDestroyed and the destructor skips
  // RemoveObserver.
  if (change == Change::kDestroyed) {
    form_ = nullptr;
    ModelDestroyed();
  } else if (element.empty()) {
    ApplyForm(change);
  } else if (Gathered(change)) {
    Gather(element, change);
  } else {
    Mirror(element, change);
  }
}

void FormWindowCore::Mirror(const std::string& element, Change change) {
  if (change == Change::kLineAppended) return ShowNewLines(element);
  Apply(element, change);
}

void FormWindowCore::Gather(const std::string& element, Change change) {
  // A progress change and two appended lines before the pump give one Apply(kProgress) and one
  // ShowNewLines. Caret moves count as lines because ShowNewLines also moves the caret.
  PendingChanges& pending = pending_[element];
  pending.progress = pending.progress || change == Change::kProgress;
  pending.lines = pending.lines || change == Change::kLineAppended || change == Change::kCaret;
  pending.scroll = pending.scroll || change == Change::kScrollToCaret;
  // If posting fails, the flag stays false and the next gathered change tries again.
  if (!apply_posted_) apply_posted_ = PostApplyPending();
}

void FormWindowCore::ApplyPendingChanges() {
  // Both are reset before applying, so changes raised meanwhile start a new batch.
  apply_posted_ = false;
  const std::map<std::string, PendingChanges> pending = std::exchange(pending_, {});
  if (form_ == nullptr) return;
  for (const auto& [element, changes] : pending) {
    if (changes.progress) Apply(element, Change::kProgress);
    if (changes.lines) ShowNewLines(element);
    if (changes.scroll) Apply(element, Change::kScrollToCaret);
  }
}

void FormWindowCore::ShowNewLines(const std::string& display) {
  if (form_->Kind(display) != ElementKind::kStatusDisplay) return;
  const std::vector<StatusLine>& lines = form_->Lines(display);
  std::size_t& shown = lines_shown_[display];
  if (shown < lines.size()) AppendLines(display, lines, shown);
  shown = lines.size();
  MoveCaret(display, form_->CaretPosition(display));
}

// --- The user's actions ---

void FormWindowCore::Deliver(std::function<void(FormModel& form)> action) {
  links_.dispatch([this, action = std::move(action)] {
    // Checked when the handler runs, since the model may be destroyed by then.
    if (form_ != nullptr) action(*form_);
  });
}

void FormWindowCore::DeliverClick(const std::string& element) {
  Deliver([element](FormModel& form) { form.Click(element); });
}

void FormWindowCore::DeliverMouse(const std::string& element, Event event) {
  Deliver([element, event](FormModel& form) { form.Fire(element, event); });
}

void FormWindowCore::DeliverTick(const std::string& timer) {
  Deliver([timer](FormModel& form) { form.Tick(timer); });
  // Re-armed only if the model still lives.
  if (form_ != nullptr) Apply(timer, Change::kTimer);
}

void FormWindowCore::TextEdited(const std::string& edit, const std::string& text) {
  if (form_ != nullptr) form_->SetText(edit, text);
}

void FormWindowCore::EscapePressed() {
  if (form_ == nullptr) return;
  const std::string button = EscapeButton(*form_, [this](const std::string& element) { return OnScreen(element); });
  if (!button.empty()) DeliverClick(button);
}

void FormWindowCore::CloseRequested() {
  // Other border styles ignore the close request.
  if (form_ != nullptr && form_->Description().border == BorderStyle::kDialogCloseBox) links_.close_box();
}

}  // namespace qel::platform
