// The state of single elements of a FormModel: captions, visibility,
// geometry, progress, edit text, timers and status display lines.

#include <algorithm>

#include "platform/form.h"

namespace qel::platform {
namespace {

// Length in UTF-16 code units of UTF-8 text: the unit in which a rich-text
// control counts caret positions.
int Utf16Length(const std::string& text) {
  int length = 0;
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    // Continuation bytes (10xxxxxx) are skipped, so each character is counted once, at its lead
    // byte.
    if ((c & 0xC0) == 0x80) continue;
    // A lead byte of 0xF0 or above starts a four-byte sequence outside the Basic Multilingual
    // Plane, which takes a surrogate pair. For example, "a", "é" (C3 A9) and a four-byte emoji
    // count 1 + 1 + 2 = 4.
    length += (c >= 0xF0) ? 2 : 1;
  }
  return length;
}

}  // namespace

std::string FormModel::Caption(const std::string& element) const { return At(element).caption; }

// The view is notified on every call, even when the caption is unchanged; SetText, by contrast,
// skips equal text.
void FormModel::SetCaption(const std::string& element, const std::string& caption) {
  At(element).caption = caption;
  Notify(element, Change::kCaption);
}

bool FormModel::Visible(const std::string& element) const { return At(element).visible; }

void FormModel::SetVisible(const std::string& element, bool visible) {
  At(element).visible = visible;
  // Relayout follows because hidden elements take no space, so aligned siblings may have to move.
  Notify(element, Change::kVisible);
  Relayout();
}

bool FormModel::Enabled(const std::string& element) const { return At(element).enabled; }

void FormModel::SetEnabled(const std::string& element, bool enabled) {
  At(element).enabled = enabled;
  Notify(element, Change::kEnabled);
}

FontStyle FormModel::Font(const std::string& element) const { return At(element).font; }

void FormModel::SetFont(const std::string& element, FontStyle font) {
  At(element).font = font;
  Notify(element, Change::kFont);
}

Color FormModel::TextColor(const std::string& element) const { return At(element).color; }

void FormModel::SetTextColor(const std::string& element, Color color) {
  At(element).color = color;
  Notify(element, Change::kColor);
}

bool FormModel::WordWrap(const std::string& element) const { return At(element).word_wrap; }

void FormModel::SetWordWrap(const std::string& element, bool word_wrap) {
  At(element).word_wrap = word_wrap;
  // Reported as a caption change, so views that redraw on kCaption also pick up the new wrapping.
  Notify(element, Change::kCaption);
}

Align FormModel::GetAlign(const std::string& element) const { return At(element).align; }

void FormModel::SetAlign(const std::string& element, Align align) {
  // Sends no notification of its own; only the relayout runs.
  At(element).align = align;
  Relayout();
}

Rect FormModel::Bounds(const std::string& element) const { return At(element).bounds; }

void FormModel::SetBounds(const std::string& element, Rect bounds) {
  Element& e = At(element);
  // Negative sizes are stored as 0: SetBounds(e, {0, 0, -5, 10}) keeps width 0 and height 10.
  bounds.width = std::max(0, bounds.width);
  bounds.height = std::max(0, bounds.height);
  // Only a real change is notified, but the relayout runs either way, since an aligned element's
  // rectangle may be replaced by the layout.
  if (e.bounds != bounds) {
    e.bounds = bounds;
    Notify(element, Change::kBounds);
  }
  Relayout();
}

void FormModel::SetWidth(const std::string& element, int width) {
  // Goes through SetBounds, so the clamping to 0, the change check and the relayout all apply.
  Rect r = Bounds(element);
  r.width = width;
  SetBounds(element, r);
}

void FormModel::SetHeight(const std::string& element, int height) {
  Rect r = Bounds(element);
  r.height = height;
  SetBounds(element, r);
}

// --- Progress bar ---

int FormModel::ProgressMin(const std::string& bar) const { return Expect(bar, ElementKind::kProgressBar).min; }
int FormModel::ProgressMax(const std::string& bar) const { return Expect(bar, ElementKind::kProgressBar).max; }
int FormModel::ProgressPosition(const std::string& bar) const {
  return Expect(bar, ElementKind::kProgressBar).position;
}

void FormModel::SetProgressMin(const std::string& bar, int min) {
  Element& e = Expect(bar, ElementKind::kProgressBar);
  e.min = min;
  // Keeps min <= max and the position inside the range. With min 0, max 100 and position 50,
  // SetProgressMin(120) gives max 120 and position 120.
  e.max = std::max(e.max, min);
  e.position = std::clamp(e.position, e.min, e.max);
  Notify(bar, Change::kProgress);
}

void FormModel::SetProgressMax(const std::string& bar, int max) {
  Element& e = Expect(bar, ElementKind::kProgressBar);
  e.max = max;
  // With min 0 and position 30, SetProgressMax(-10) lowers min to -10 and clamps the position to
  // -10.
  e.min = std::min(e.min, max);
  e.position = std::clamp(e.position, e.min, e.max);
  Notify(bar, Change::kProgress);
}

void FormModel::SetProgressPosition(const std::string& bar, int position) {
  Element& e = Expect(bar, ElementKind::kProgressBar);
  // Out-of-range positions are pinned rather than rejected: with a range of 0..100, 150 becomes
  // 100.
  e.position = std::clamp(position, e.min, e.max);
  Notify(bar, Change::kProgress);
}

// --- Edit ---

std::string FormModel::Text(const std::string& edit) const { return Expect(edit, ElementKind::kEdit).text; }

void FormModel::SetText(const std::string& edit, const std::string& text) {
  Element& e = Expect(edit, ElementKind::kEdit);
  // Equal text returns early and sends no kText notification.
  if (e.text == text) return;
  e.text = text;
  Notify(edit, Change::kText);
}

// --- Timer ---

bool FormModel::TimerEnabled(const std::string& timer) const { return Expect(timer, ElementKind::kTimer).enabled; }

void FormModel::SetTimerEnabled(const std::string& timer, bool enabled) {
  // Notifies even when the enabled state is unchanged.
  Expect(timer, ElementKind::kTimer).enabled = enabled;
  Notify(timer, Change::kTimer);
}

int FormModel::TimerInterval(const std::string& timer) const {
  return Expect(timer, ElementKind::kTimer).interval_ms;
}

void FormModel::SetTimerInterval(const std::string& timer, int interval_ms) {
  // A negative interval is stored as 0.
  Expect(timer, ElementKind::kTimer).interval_ms = std::max(0, interval_ms);
  Notify(timer, Change::kTimer);
}

// --- Status display ---

const std::vector<StatusLine>& FormModel::Lines(const std::string& display) const {
  return Expect(display, ElementKind::kStatusDisplay).lines;
}

void FormModel::AppendLine(const std::string& display, const std::string& text) {
  Element& e = Expect(display, ElementKind::kStatusDisplay);
  // Each line takes the display's current colour and bold at the moment it is appended; later
  // changes do not recolour it.
  e.lines.push_back({text, e.current_color, e.current_bold});
  // Each line counts its UTF-16 length plus one for its line break. Appending "abc" to an empty
  // display gives length 4, and then "é" gives 6. The caret moves to the end.
  e.text_length += Utf16Length(text) + 1;
  e.caret = e.text_length;
  Notify(display, Change::kLineAppended);
}

Color FormModel::CurrentColor(const std::string& display) const {
  return Expect(display, ElementKind::kStatusDisplay).current_color;
}

void FormModel::SetCurrentColor(const std::string& display, Color color) {
  // No notification is sent, because the setting only affects lines appended later.
  Expect(display, ElementKind::kStatusDisplay).current_color = color;
}

bool FormModel::CurrentBold(const std::string& display) const {
  return Expect(display, ElementKind::kStatusDisplay).current_bold;
}

void FormModel::SetCurrentBold(const std::string& display, bool bold) {
  Expect(display, ElementKind::kStatusDisplay).current_bold = bold;
}

int FormModel::TextLength(const std::string& display) const {
  return Expect(display, ElementKind::kStatusDisplay).text_length;
}

int FormModel::CaretPosition(const std::string& display) const {
  return Expect(display, ElementKind::kStatusDisplay).caret;
}

void FormModel::SetCaretPosition(const std::string& display, int position) {
  int length = TextLength(display);
  // The caret is clamped to 0..text length, so SetCaretPosition(d, 99) on a display of length 6
  // stores 6.
  Expect(display, ElementKind::kStatusDisplay).caret = std::clamp(position, 0, length);
  Notify(display, Change::kCaret);
}

void FormModel::ScrollToCaret(const std::string& display) {
  // Called only for its kind check, which happens before the notification; the result is
  // discarded.
  Expect(display, ElementKind::kStatusDisplay);
  Notify(display, Change::kScrollToCaret);
}

}  // namespace qel::platform
