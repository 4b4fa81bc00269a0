#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qel::vtx_sign {

// A configuration file's bytes as lines that can be edited one by one while
// every other line keeps its exact bytes: its own line end (CR LF, LF or a
// lone CR, as the program splits them), a missing final line end, and a
// leading UTF-8 byte-order mark. Lines are named as the program names them:
// the text before the first "=", compared ignoring case.
class IniLines {
 public:
  // Raises qel::Exception "is UTF-16 text; ..." for a UTF-16 text: its
  // lines are not bytes to edit.
  explicit IniLines(std::string_view bytes);

  // Index of the first line named `name`, or -1.
  int IndexOfName(std::string_view name) const;
  // The line at `index` becomes "<its name>=<value>"; its name's spelling
  // and its line end stay. REQUIRES: the line has a name.
  void SetValue(std::size_t index, std::string_view value);
  // A new line "<name>=<value>" right after the line at `index`. A new last
  // line takes over the missing final line end; the line before it gets
  // the file's usual line end.
  void InsertAfter(std::size_t index, std::string_view name, std::string_view value);
  // Sets the value of the first line named `name`, or inserts it after the
  // line at `after` when there is none.
  void SetOrInsertAfter(std::size_t after, std::string_view name, std::string_view value);

  std::string Bytes() const;

 private:
  struct Line {
    std::string text;
    std::string end;  // "\r\n", "\n", "\r", or empty for a last line without one
  };
  std::string UsualLineEnd() const;

  std::string byte_order_mark_;
  std::vector<Line> lines_;
};

}  // namespace qel::vtx_sign
