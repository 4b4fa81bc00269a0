#pragma once

#include <string>
#include <vector>

namespace qel::platform {

// A dialog described as data: its elements by name, kind, geometry and
// initial state, and its events bound to handler methods by name. Views
// render a FormModel built from a description; nothing here knows a toolkit.

enum class ElementKind {
  kPanel,          // container strip with an optional caption and bevel
  kLabel,          // static text; with an OnClick handler it acts as a link
  kProgressBar,    // min/max/position
  kStatusDisplay,  // read-only rich-text lines with colour and bold, vertical scroll bar
  kButton,         // push button, see ButtonKind
  kAnimation,      // small running busy animation
  kTimer,          // invisible; fires OnTimer every interval while enabled (the
                   // next interval starts once the handler has returned)
  kEdit,           // one-line text field
  kEventHook,      // invisible component standing for the application-wide hook
};

// Placement inside the parent's client area, as the original toolkit's
// Align: top/bottom strips take the full width and their own height, in the
// order of their current top edge (bottom strips: the lowest sits at the
// bottom); left/right strips take the remaining height, in the order of their
// left edge; a client element fills what is left. Hidden elements take no
// space. kNone keeps the element's own left/top/width/height.
enum class Align { kNone, kTop, kBottom, kLeft, kRight, kClient };

// Position and size of an element inside its parent's client area (the
// form's client area for top-level elements), in pixels.
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

enum class TextAlign { kLeft, kCenter, kRight };

enum class Bevel { kNone, kRaised, kLowered };

enum class Color { kDefault, kBlack, kNavy, kRed, kHighlight, kWindow };

struct FontStyle {
  bool bold = false;
  bool underline = false;
  bool operator==(const FontStyle&) const = default;
};

enum class ButtonKind {
  kPlain,
  kOk,      // a press also ends a modal showing of its form with ModalResult::kOk
  kCancel,  // the Esc key presses it
};

enum class BorderStyle {
  kDialog,          // fixed size, title bar without buttons: closed only by the program
  kDialogCloseBox,  // fixed size, only a close box; the close box ends it with kCancel
};

enum class FormPosition { kDefault, kScreenCenter, kOwnerCenter };

// Handler names of an element's events; an empty name binds nothing.
struct ElementEvents {
  std::string on_click{};
  std::string on_mouse_enter{};
  std::string on_mouse_leave{};
  std::string on_timer{};
};

struct ElementDescription {
  std::string name{};
  ElementKind kind = ElementKind::kPanel;
  std::string parent{};  // name of a panel; empty for the form itself
  std::string caption{};
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  Align align = Align::kNone;
  bool visible = true;
  bool enabled = true;  // for a timer: whether it runs
  bool word_wrap = false;
  TextAlign text_align = TextAlign::kLeft;
  Bevel bevel = Bevel::kNone;
  FontStyle font{};
  Color color = Color::kDefault;  // text colour; a status display's starting line colour
  ButtonKind button_kind = ButtonKind::kPlain;
  int interval_ms = 1000;  // timer
  int min = 0;             // progress bar
  int max = 100;
  int position = 0;
  ElementEvents events{};
};

struct FormDescription {
  std::string name{};
  std::string caption{};
  int client_width = 0;
  int client_height = 0;
  BorderStyle border = BorderStyle::kDialog;
  FormPosition position = FormPosition::kScreenCenter;
  std::string on_create{};
  std::string on_destroy{};
  std::string on_show{};
  // The component list: creation order, which is also the order in which
  // the form's components are enumerated. A parent comes before its children.
  std::vector<ElementDescription> elements{};

  // The element of that name, to adjust a description derived from another.
  // Raises qel::Exception "Form <form> has no element <name>" when missing.
  ElementDescription& Element(const std::string& element_name);
  const ElementDescription& Element(const std::string& element_name) const;
};

}  // namespace qel::platform
