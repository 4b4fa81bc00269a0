#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <string>

#include "platform/form_description.h"

namespace qel::platform {

// The colour a description names; an invalid QColor for Color::kDefault
// (keep the widget's own colour). System colours come from `palette`.
QColor ToQColor(Color color, const QPalette& palette);

// UTF-8 text of the model as shown: CR LF and a lone CR become line breaks.
QString DisplayText(const std::string& text);

}  // namespace qel::platform
