/*
 * Maps the form description's colours to Qt colours and turns the model's UTF-8 text into QStrings
 * with Qt's line breaks.
 */
#include "platform/qt/qt_conversions.h"

namespace qel::platform {

QColor ToQColor(Color color, const QPalette& palette) {
  switch (color) {
    case Color::kDefault: return QColor();
    case Color::kBlack: return QColor(0, 0, 0);
    case Color::kNavy: return QColor(0, 0, 128);
    case Color::kRed: return QColor(255, 0, 0);
    case Color::kHighlight: return palette.color(QPalette::Highlight);
    case Color::kWindow: return palette.color(QPalette::Window);
  }
  // Reached only for a value outside the enumerators, which is treated like kDefault.
  return QColor();
}

QString DisplayText(const std::string& text) {
  QString result = QString::fromStdString(text);
  // CR LF must be replaced before the lone CR; in the other order each CR LF would become two line
  // breaks.
  result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  result.replace(QChar('\r'), QChar('\n'));
  return result;
}

}  // namespace qel::platform
