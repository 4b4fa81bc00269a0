/*
 * Keeps a form's runtime state as a vector of Element records in description order, with index_
 * mapping each name to its slot. Every per-element operation resolves a name through At or Expect,
 * which raise for an unknown name or a wrong kind. Changes reach observers synchronously through
 * Notify, and any change of geometry ends in Relayout, which places children one container at a
 * time. Events reach code by name: the description names a handler per event, and Bind supplies
 * the function that FireHandler calls.
 */
#include "platform/form.h"

#include <algorithm>
#include <utility>

#include "platform/error.h"
#include "platform/form_layout.h"

namespace qel::platform {
namespace {

// Supplies the "<a kind>" part of Expect's error message; the final return covers a value outside
// the enumeration.
const char* KindName(ElementKind kind) {
  switch (kind) {
    case ElementKind::kPanel: return "a panel";
    case ElementKind::kLabel: return "a label";
    case ElementKind::kProgressBar: return "a progress bar";
    case ElementKind::kStatusDisplay: return "a status display";
    case ElementKind::kButton: return "a button";
    case ElementKind::kAnimation: return "an animation";
    case ElementKind::kTimer: return "a timer";
    case ElementKind::kEdit: return "an edit";
    case ElementKind::kEventHook: return "an event hook";
  }
  return "an element";
}

// Form-level events yield the static empty name, which FireHandler takes as nothing to do; a
// static is needed to return a reference.
const std::string& HandlerOf(const ElementEvents& events, Event event) {
  static const std::string kNone;
  switch (event) {
    case Event::kClick: return events.on_click;
    case Event::kMouseEnter: return events.on_mouse_enter;
    case Event::kMouseLeave: return events.on_mouse_leave;
    case Event::kTimer: return events.on_timer;
    default: return kNone;
  }
}

}  // namespace

// Checks run in element order, so a parent must appear before its child; Relayout depends on that
// order.
FormModel::FormModel(FormDescription description)
    : description_(std::move(description)),
      caption_(description_.caption),
      client_width_(description_.client_width),
      client_height_(description_.client_height) {
  for (const ElementDescription& d : description_.elements) {
    if (d.name.empty()) throw Exception("Form " + Name() + " has an element without a name");
    if (index_.count(d.name)) throw Exception("Form " + Name() + " has two elements named " + d.name);
    if (!d.parent.empty() && (!index_.count(d.parent) || Kind(d.parent) != ElementKind::kPanel)) {
      throw Exception("The parent " + d.parent + " of " + d.name + " is not an earlier panel");
    }
    // The upper clamp bound is max(min, max) to keep clamp's low <= high rule. For example, min 0,
    // max 100 and position 150 give 100, while min 10 and max 5 give 10 whatever the position.
    Element e{d, d.caption, {d.left, d.top, d.width, d.height}, d.align, d.visible, d.enabled,
              d.word_wrap, d.font, d.color, d.min, d.max, std::clamp(d.position, d.min, std::max(d.min, d.max)),
              d.interval_ms, {}, {}, 0, d.color, d.font.bold};
    index_[d.name] = elements_.size();
    elements_.push_back(std::move(e));
  }
  // No observer can be attached yet, so the notifications of this first layout reach nobody.
  Relayout();
}

FormModel::~FormModel() {
  // A copy, because an observer may remove itself when told of destruction.
  auto observers = observers_;
  for (FormObserver* observer : observers) observer->FormChanged(*this, "", Change::kDestroyed);
}

void FormModel::AddObserver(FormObserver* observer) { observers_.push_back(observer); }

void FormModel::RemoveObserver(FormObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void FormModel::Notify(const std::string& element, Change change) {
  // An observer may detach itself while being told.
  auto observers = observers_;
  for (FormObserver* observer : observers) {
    // An observer removed by an earlier one during this same round is skipped.
    if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
      observer->FormChanged(*this, element, change);
    }
  }
}

// --- Handlers ---

void FormModel::Bind(const std::string& handler, std::function<void()> function) {
  handlers_[handler] = std::move(function);
}

bool FormModel::IsBound(const std::string& handler) const { return handlers_.count(handler) != 0; }

void FormModel::FireHandler(const std::string& handler, const std::string& source) {
  if (handler.empty()) return;
  auto found = handlers_.find(handler);
  // An entry bound to an empty function counts as unbound here, although IsBound reports it as
  // bound.
  if (found == handlers_.end() || !found->second) {
    throw Exception("Handler " + handler + " of " + source + " is not bound");
  }
  // A copy: the handler may rebind its own name.
  std::function<void()> function = found->second;
  function();
}

void FormModel::Fire(Event event) {
  switch (event) {
    case Event::kCreate: return FireHandler(description_.on_create, Name());
    case Event::kDestroy: return FireHandler(description_.on_destroy, Name());
    case Event::kShow: return FireHandler(description_.on_show, Name());
    default: throw Exception("The form " + Name() + " has no such event");
  }
}

void FormModel::Fire(const std::string& element, Event event) {
  FireHandler(HandlerOf(At(element).description.events, event), element);
}

void FormModel::Click(const std::string& element) {
  const Element& e = At(element);
  // Setting the result first lets observers and the handler already see kOk.
  if (e.description.kind == ElementKind::kButton && e.description.button_kind == ButtonKind::kOk) {
    SetModalResult(ModalResult::kOk);
  }
  Fire(element, Event::kClick);
}

void FormModel::Tick(const std::string& timer) {
  // Expect raises unless the name is a timer; a disabled timer does nothing.
  if (Expect(timer, ElementKind::kTimer).enabled) Fire(timer, Event::kTimer);
}

bool FormModel::Actionable(const std::string& element) const {
  // Walks up the parent chain to the form, whose name is empty, stopping at the first hidden or
  // disabled element.
  for (std::string name = element; !name.empty(); name = At(name).description.parent) {
    const Element& e = At(name);
    if (!e.visible || !e.enabled) return false;
  }
  return true;
}

// --- The form ---

void FormModel::SetFormCaption(const std::string& caption) {
  caption_ = caption;
  Notify("", Change::kCaption);
}

void FormModel::SetFormWidth(int width) {
  // A negative size becomes 0; the form's own kBounds goes out before Relayout reports each moved
  // child.
  client_width_ = std::max(0, width);
  Notify("", Change::kBounds);
  Relayout();
}

void FormModel::SetFormHeight(int height) {
  client_height_ = std::max(0, height);
  Notify("", Change::kBounds);
  Relayout();
}

void FormModel::SetShowing(bool showing) {
  // Showing the form twice tells observers only once.
  if (showing_ == showing) return;
  showing_ = showing;
  Notify("", Change::kShowing);
}

void FormModel::SetModalResult(ModalResult result) {
  modal_result_ = result;
  Notify("", Change::kModalResult);
}

// --- Components ---

std::vector<std::string> FormModel::ComponentNames() const {
  std::vector<std::string> names;
  for (const Element& e : elements_) names.push_back(e.description.name);
  return names;
}

bool FormModel::Has(const std::string& element) const { return index_.count(element) != 0; }

ElementKind FormModel::Kind(const std::string& element) const { return At(element).description.kind; }

std::string FormModel::Parent(const std::string& element) const { return At(element).description.parent; }

// Shares the const lookup and its error, then drops const on the element it found.
FormModel::Element& FormModel::At(const std::string& element) {
  const auto& self = *this;
  return const_cast<Element&>(self.At(element));
}

const FormModel::Element& FormModel::At(const std::string& element) const {
  auto found = index_.find(element);
  if (found == index_.end()) throw Exception("Form " + Name() + " has no element " + element);
  return elements_[found->second];
}

FormModel::Element& FormModel::Expect(const std::string& element, ElementKind kind) {
  const auto& self = *this;
  return const_cast<Element&>(self.Expect(element, kind));
}

const FormModel::Element& FormModel::Expect(const std::string& element, ElementKind kind) const {
  const Element& e = At(element);
  if (e.description.kind != kind) throw Exception(element + " is not " + KindName(kind));
  return e;
}

void FormModel::Relayout() {
  // Parents come before their children, so each container's own rectangle
  // is final before its children are placed.
  std::vector<std::string> containers{""};
  for (const Element& e : elements_) {
    if (e.description.kind == ElementKind::kPanel) containers.push_back(e.description.name);
  }
  for (const std::string& container : containers) {
    std::vector<std::size_t> children;
    std::vector<LayoutItem> items;
    for (std::size_t i = 0; i < elements_.size(); ++i) {
      const Element& e = elements_[i];
      if (e.description.parent != container) continue;
      children.push_back(i);
      items.push_back({e.align, e.visible, e.bounds});
    }
    // The form's area is its client size; a panel's is its own rectangle, already final at this
    // point.
    Rect area = container.empty() ? Rect{0, 0, client_width_, client_height_} : At(container).bounds;
    // LayoutChildren rewrites the items' bounds within the given width and height; children keeps
    // each item's slot in elements_.
    LayoutChildren(area.width, area.height, items);
    for (std::size_t k = 0; k < children.size(); ++k) {
      Element& e = elements_[children[k]];
      // Only rectangles that actually moved are stored and reported.
      if (e.bounds == items[k].bounds) continue;
      e.bounds = items[k].bounds;
      Notify(e.description.name, Change::kBounds);
    }
  }
}

}  // namespace qel::platform
