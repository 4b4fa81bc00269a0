#pragma once

#include "platform/win32/win32_api.h"

#include "platform/form_description.h"

namespace qel::platform {

// The desktop's message font in the four styles a description can ask for
// (bold, underline, both, neither); the fonts live as long as the set.
class FontSet {
 public:
  FontSet();
  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  HFONT Get(FontStyle style) const { return fonts_[Index(style)]; }

 private:
  static int Index(FontStyle style) { return (style.bold ? 1 : 0) + (style.underline ? 2 : 0); }

  HFONT fonts_[4] = {};
};

}  // namespace qel::platform
