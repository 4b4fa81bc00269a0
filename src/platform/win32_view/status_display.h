#pragma once

#include "platform/win32/win32_api.h"

#include <cstddef>
#include <vector>

#include "platform/form.h"

namespace qel::platform {

// The rich-text control of status displays: Msftedit.dll's RichEdit 4.1,
// else Riched20.dll's RichEdit 2.0/3.0, from the system folder only, loaded
// for as long as the object lives. Raises qel::Exception when neither can be
// loaded.
class RichEditLibrary {
 public:
  RichEditLibrary();
  ~RichEditLibrary();
  RichEditLibrary(const RichEditLibrary&) = delete;
  RichEditLibrary& operator=(const RichEditLibrary&) = delete;

  const wchar_t* ClassName() const { return class_name_; }

 private:
  HMODULE module_ = nullptr;
  const wchar_t* class_name_ = nullptr;
};

// A status display: a read-only rich-text control with a vertical scroll
// bar that is always there. Its text is each line followed by one
// paragraph mark, so positions count as the model counts them.
HWND CreateStatusDisplay(const RichEditLibrary& library, HWND parent, int id);

// Appends `lines[from...]` at the end, each in its colour (`default_colour`
// for Color::kDefault) and weight, in one edit: the control lays its text
// out once for all of them.
void AppendStatusLines(HWND display, const std::vector<StatusLine>& lines, std::size_t from,
                       COLORREF default_colour);

// Puts the caret at `position` (clamped to the text) without selecting.
void SetStatusCaret(HWND display, int position);

}  // namespace qel::platform
