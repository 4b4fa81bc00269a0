/*
 * Builds the four fonts from one base, which is the desktop's message font or else the default GUI
 * font. Each font is stored at its Index slot so that Get finds it by style.
 */
#include "platform/win32_view/font_set.h"

namespace qel::platform {

FontSet::FontSet() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  LOGFONTW base{};
  // cbSize must be set before the query.
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
    base = metrics.lfMessageFont;
  } else {
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(base), &base);
  }
  for (bool bold : {false, true}) {
    for (bool underline : {false, true}) {
      LOGFONTW font = base;
      font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
      font.lfUnderline = underline ? TRUE : FALSE;
      fonts_[Index({bold, underline})] = CreateFontIndirectW(&font);
    }
  }
}

FontSet::~FontSet() {
  for (HFONT font : fonts_) {
    if (font != nullptr) DeleteObject(font);
  }
}

}  // namespace qel::platform
