#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "utils/name_index.h"
#include "utils/slot_positions.h"

namespace qel {

namespace platform {
class Files;
}

// How a list's text turns into bytes. `kAnsi` is the system's ANSI code page
// (UTF-8 here) without a byte-order mark; the others carry their mark.
enum class TextEncoding { kAnsi, kUtf8Bom, kUtf16Le, kUtf16Be };

// An ordered list of text lines with lookups by name, where a line's name is
// its text before the first "=". It is the system's general string list:
// run parameters, INI contents, log lines and reply lines are all held in it.
// Lines are UTF-8 text; a line never contains CR or LF once read from text.
//
// Sized for lists of millions of lines: Add, Delete, Count, the subscripts
// and the lookups by name take (amortized) constant or logarithmic time.
// IndexOf, Text and Lines read every line. So does the first lookup by name,
// and the next one after an Insert other than at the end, SetText, Clear or the
// non-const subscript. That work happens inside const calls, so even const
// calls must not run concurrently on one list.
class NameValueList {
 public:
  NameValueList() = default;

  void Add(std::string line);
  // REQUIRES: index <= Count().
  void Insert(std::size_t index, std::string line);
  // REQUIRES: index < Count().
  void Delete(std::size_t index);
  // Removes every line; the remembered encoding stays.
  void Clear();
  std::size_t Count() const { return positions_.HeldCount(); }

  // REQUIRES: index < Count().
  const std::string& operator[](std::size_t index) const { return slots_[positions_.SlotAt(index)]; }
  // The line, to be replaced in place ("list[i] = text"). The reference is
  // good until the next call on the list.
  // REQUIRES: index < Count().
  std::string& operator[](std::size_t index);
  // A copy of every line, in order.
  std::vector<std::string> Lines() const;

  // Index of the first line equal to `text` ignoring case, or -1.
  int IndexOf(std::string_view text) const;
  // Index of the first line that contains "=" and whose text before the
  // first "=" equals `name` ignoring case, or -1. Nothing is trimmed: the
  // line "SERVERPATH = x" is named "SERVERPATH ".
  int IndexOfName(std::string_view name) const;
  // The text after the first "=" of the line IndexOfName finds, verbatim;
  // empty when there is no such line.
  std::string Values(std::string_view name) const;
  // Removes the line IndexOfName finds, if any, and appends name=value: the
  // way the system records a value in a settings list.
  void SetValueAsLastLine(std::string_view name, std::string_view value);

  // Every line followed by CR LF.
  std::string Text() const;
  // Replaces the lines with those of `bytes`, split at CR LF, CR or LF. A
  // leading UTF-8 or UTF-16 (LE or BE) byte-order mark selects that
  // encoding; bytes without a mark are ANSI text. The list remembers the
  // encoding for SaveToFile.
  void SetText(std::string_view bytes);

  // Reads the file as SetText does. Raises qel::Exception when the file
  // cannot be read; the list is then unchanged.
  void LoadFromFile(platform::Files& files, const std::string& path);
  // Writes Text() in the remembered encoding (ANSI when the list was never
  // given a marked text), mark included, replacing the file atomically.
  // Raises qel::Exception on failure; the old file is then untouched.
  void SaveToFile(platform::Files& files, const std::string& path) const;

  TextEncoding Encoding() const { return encoding_; }
  void SetEncoding(TextEncoding encoding) { encoding_ = encoding; }

 private:
  std::vector<std::string> TakeLines();
  void ReplaceLines(std::vector<std::string> lines);
  void InvalidateNames();
  const NameIndex& Names() const;

  // The lines in order. A deleted line leaves an empty hole, so that the
  // lines after it keep their slots (and their places in the name index),
  // until the holes outnumber the lines.
  std::vector<std::string> slots_;
  SlotPositions positions_;
  // Built by the first lookup by name and kept up to date by Add and
  // Delete; edits that move lines to other slots or may rename one in place
  // drop it (it is empty while not valid) for the next lookup to rebuild.
  // A list never looked up by name, such as the log, never builds it.
  mutable NameIndex names_;
  mutable bool names_valid_ = false;
  TextEncoding encoding_ = TextEncoding::kAnsi;
};

}  // namespace qel
