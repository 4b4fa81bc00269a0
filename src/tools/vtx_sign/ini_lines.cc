/*
 * Splits a configuration into lines that each keep their own line end, edits some of them by name,
 * and joins them back. A leading UTF-8 mark is set aside and restored by Bytes, and UTF-16 text is
 * refused.
 */
#include "tools/vtx_sign/ini_lines.h"

#include "platform/error.h"
#include "utils/text_utils.h"

namespace qel::vtx_sign {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool StartsWithUtf16Mark(std::string_view bytes) {
  return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

}  // namespace

IniLines::IniLines(std::string_view bytes) {
  if (StartsWithUtf16Mark(bytes)) throw Exception("is UTF-16 text; save it as UTF-8 to edit it");
  if (bytes.starts_with(kUtf8Mark)) {
    byte_order_mark_ = kUtf8Mark;
    bytes.remove_prefix(kUtf8Mark.size());
  }
  while (!bytes.empty()) {
    const std::size_t end = bytes.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      lines_.push_back({std::string(bytes), ""});
      break;
    }
    // CR LF counts as one line end, so "a\r\nb\rc" gives "a" with CR LF, "b" with CR, and "c" with
    // none.
    const std::size_t end_size = bytes.substr(end).starts_with("\r\n") ? 2 : 1;
    lines_.push_back({std::string(bytes.substr(0, end)), std::string(bytes.substr(end, end_size))});
    bytes.remove_prefix(end + end_size);
  }
}

int IniLines::IndexOfName(std::string_view name) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const std::string_view text = lines_[i].text;
    const std::size_t equals = text.find('=');
    // Lines without "=" have no name; the name is not trimmed, only compared ignoring case.
    if (equals != std::string_view::npos && EqualsIgnoreCase(text.substr(0, equals), name)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void IniLines::SetValue(std::size_t index, std::string_view value) {
  std::string& text = lines_.at(index).text;
  // Everything after the first "=" is replaced, while the name as written stays.
  text = text.substr(0, text.find('=')) + "=" + std::string(value);
}

void IniLines::InsertAfter(std::size_t index, std::string_view name, std::string_view value) {
  Line& before = lines_.at(index);
  // The new line copies the old end before that end changes, and the reference is used before the
  // insert, which may move the elements.
  Line line{std::string(name) + "=" + std::string(value), before.end};
  if (before.end.empty()) before.end = UsualLineEnd();
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(line));
}

void IniLines::SetOrInsertAfter(std::size_t after, std::string_view name, std::string_view value) {
  // The first such line anywhere in the file is set, wherever `after` is.
  const int index = IndexOfName(name);
  if (index >= 0) {
    SetValue(static_cast<std::size_t>(index), value);
  } else {
    InsertAfter(after, name, value);
  }
}

// The first line end of the file; CR LF, which the program writes, when the
// file has none.
std::string IniLines::UsualLineEnd() const {
  for (const Line& line : lines_) {
    if (!line.end.empty()) return line.end;
  }
  return "\r\n";
}

std::string IniLines::Bytes() const {
  std::string bytes = byte_order_mark_;
  for (const Line& line : lines_) bytes += line.text + line.end;
  return bytes;
}

}  // namespace qel::vtx_sign
