#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/form_description.h"

namespace qel::platform {

// One line of a status display with the attributes it was appended with.
struct StatusLine {
  std::string text{};
  Color color = Color::kDefault;
  bool bold = false;
  bool operator==(const StatusLine&) const = default;
};

enum class Event { kClick, kMouseEnter, kMouseLeave, kTimer, kCreate, kDestroy, kShow };

enum class ModalResult { kNone, kOk, kCancel };

// What changed; a view reads the new state from the model.
enum class Change {
  kCaption,
  kVisible,
  kEnabled,
  kBounds,        // the element's laid-out rectangle, or the form's client size
  kFont,
  kColor,
  kProgress,      // min, max or position
  kText,          // an edit's text
  kTimer,         // enabled flag or interval
  kLineAppended,  // a status display got a new last line
  kCaret,         // a status display's caret moved
  kScrollToCaret, // a status display is asked to bring its caret into view
  kModalResult,
  kShowing,       // the form was shown or hidden by a view
  kDestroyed,     // the model is being destroyed; drop every reference to it
};

// Told of every change of a model. `element` is empty for the form itself.
// Observers run synchronously inside the changing call.
class FormModel;
class FormObserver {
 public:
  virtual ~FormObserver() = default;
  FormObserver(const FormObserver&) = delete;
  FormObserver& operator=(const FormObserver&) = delete;

  virtual void FormChanged(FormModel& form, const std::string& element, Change change) = 0;

 protected:
  FormObserver() = default;
};

// The runtime state of one form, built from its description; the logic
// drives it and views render it. Every element operation names the element;
// an unknown name raises qel::Exception "Form <form> has no element <name>",
// and an operation that does not fit the element's kind raises
// "<name> is not <a kind>" (e.g. "Label1 is not a progress bar").
// Geometry is laid out again after every change of size, position,
// alignment or visibility (see Align), so Bounds() is always current.
// Not copyable; observers are not owned.
class FormModel {
 public:
  // Raises qel::Exception when the description is inconsistent: a duplicate
  // or empty element name, or a parent that is not an earlier panel.
  explicit FormModel(FormDescription description);
  // Tells observers kDestroyed. Does not fire OnDestroy: the owner does that.
  ~FormModel();
  FormModel(const FormModel&) = delete;
  FormModel& operator=(const FormModel&) = delete;

  const FormDescription& Description() const { return description_; }
  const std::string& Name() const { return description_.name; }

  // Observers must stay alive until removed or until kDestroyed.
  void AddObserver(FormObserver* observer);
  void RemoveObserver(FormObserver* observer);

  // --- Handlers ---
  // Binds a handler name used in the description to a function; binding a
  // name again replaces the function (a derived dialog replaces a handler).
  void Bind(const std::string& handler, std::function<void()> function);
  bool IsBound(const std::string& handler) const;
  // Calls the handler that the description binds to the form's event (kCreate,
  // kDestroy, kShow) or to the element's event. Does nothing when the
  // description names no handler for it; raises qel::Exception
  // "Handler <handler> of <element> is not bound" when it names one that has
  // not been bound. Exceptions of the handler pass through.
  void Fire(Event event);
  void Fire(const std::string& element, Event event);
  // What a user's press or click does: the OnClick handler; for a button of
  // kind kOk, also ModalResult::kOk (set before the handler runs).
  void Click(const std::string& element);
  // A timer's tick: OnTimer when the timer is enabled, nothing otherwise.
  void Tick(const std::string& timer);
  // Whether a user could act on the element now: it and all its parents
  // are visible and enabled.
  bool Actionable(const std::string& element) const;

  // --- The form ---
  std::string FormCaption() const { return caption_; }
  void SetFormCaption(const std::string& caption);
  // The client area's size; "height of the dialog" means this height.
  int FormWidth() const { return client_width_; }
  int FormHeight() const { return client_height_; }
  void SetFormWidth(int width);
  void SetFormHeight(int height);
  // Set by views when they show or hide the form.
  bool Showing() const { return showing_; }
  void SetShowing(bool showing);
  ModalResult GetModalResult() const { return modal_result_; }
  void SetModalResult(ModalResult result);

  // --- Components ---
  // Element names in component (creation) order.
  std::vector<std::string> ComponentNames() const;
  bool Has(const std::string& element) const;
  ElementKind Kind(const std::string& element) const;
  std::string Parent(const std::string& element) const;

  std::string Caption(const std::string& element) const;
  void SetCaption(const std::string& element, const std::string& caption);
  bool Visible(const std::string& element) const;
  void SetVisible(const std::string& element, bool visible);
  bool Enabled(const std::string& element) const;
  void SetEnabled(const std::string& element, bool enabled);
  FontStyle Font(const std::string& element) const;
  void SetFont(const std::string& element, FontStyle font);
  Color TextColor(const std::string& element) const;
  void SetTextColor(const std::string& element, Color color);
  bool WordWrap(const std::string& element) const;
  void SetWordWrap(const std::string& element, bool word_wrap);
  Align GetAlign(const std::string& element) const;
  void SetAlign(const std::string& element, Align align);

  // The laid-out rectangle. Setting a size that the alignment overrides
  // (the height of a client element, say) leaves the laid-out value.
  Rect Bounds(const std::string& element) const;
  int Width(const std::string& element) const { return Bounds(element).width; }
  int Height(const std::string& element) const { return Bounds(element).height; }
  void SetBounds(const std::string& element, Rect bounds);
  void SetWidth(const std::string& element, int width);
  void SetHeight(const std::string& element, int height);

  // Progress bar. The position is kept within min..max; a range change
  // moves it into the new range.
  int ProgressMin(const std::string& bar) const;
  int ProgressMax(const std::string& bar) const;
  int ProgressPosition(const std::string& bar) const;
  void SetProgressMin(const std::string& bar, int min);
  void SetProgressMax(const std::string& bar, int max);
  void SetProgressPosition(const std::string& bar, int position);

  // Edit text.
  std::string Text(const std::string& edit) const;
  void SetText(const std::string& edit, const std::string& text);

  // Timer.
  bool TimerEnabled(const std::string& timer) const;
  void SetTimerEnabled(const std::string& timer, bool enabled);
  int TimerInterval(const std::string& timer) const;
  void SetTimerInterval(const std::string& timer, int interval_ms);

  // Status display. The current colour and bold flag apply to lines
  // appended after they are set (they start as the description's colour and
  // font); changing them alone tells observers nothing. AppendLine leaves
  // the caret at the end of the text. Positions count UTF-16 code units;
  // the text is each line followed by one line-break character.
  const std::vector<StatusLine>& Lines(const std::string& display) const;
  void AppendLine(const std::string& display, const std::string& text);
  Color CurrentColor(const std::string& display) const;
  void SetCurrentColor(const std::string& display, Color color);
  bool CurrentBold(const std::string& display) const;
  void SetCurrentBold(const std::string& display, bool bold);
  int TextLength(const std::string& display) const;
  int CaretPosition(const std::string& display) const;
  // Clamped to 0..TextLength.
  void SetCaretPosition(const std::string& display, int position);
  void ScrollToCaret(const std::string& display);

 private:
  struct Element {
    ElementDescription description;  // as described
    std::string caption{};
    Rect bounds;
    Align align;
    bool visible;
    bool enabled;
    bool word_wrap;
    FontStyle font{};
    Color color;
    int min;
    int max;
    int position;
    int interval_ms;
    std::string text{};
    std::vector<StatusLine> lines;
    int text_length = 0;  // of the lines' text, kept as they are appended
    Color current_color;
    bool current_bold;
    int caret = 0;
  };

  Element& At(const std::string& element);
  const Element& At(const std::string& element) const;
  Element& Expect(const std::string& element, ElementKind kind);
  const Element& Expect(const std::string& element, ElementKind kind) const;
  void Notify(const std::string& element, Change change);
  void FireHandler(const std::string& handler, const std::string& source);
  void Relayout();

  FormDescription description_;
  std::vector<Element> elements_;
  std::map<std::string, std::size_t> index_;
  std::map<std::string, std::function<void()>> handlers_;
  std::vector<FormObserver*> observers_;
  std::string caption_{};
  int client_width_;
  int client_height_;
  bool showing_ = false;
  ModalResult modal_result_ = ModalResult::kNone;
};

}  // namespace qel::platform
