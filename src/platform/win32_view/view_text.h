#pragma once

#include <string>

namespace qel::platform {

// Text of the model as a control shows it, in UTF-16: every line break
// (CR LF, a lone CR or a lone LF) becomes the CR LF that static, edit and
// message box controls break lines at.
std::wstring DisplayText(const std::string& text);

}  // namespace qel::platform
