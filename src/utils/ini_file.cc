/*
 * Gives section and key access to an INI file held as a NameValueList of raw lines. Each read
 * loads the file, FindKey walks the lines to the first matching section and key, and RawValue
 * extracts the value. Each write loads the file, applies SetKey once per entry to edit, insert or
 * append lines, then saves the whole list. No state is kept between calls besides the Files
 * reference and the path.
 */
#include "utils/ini_file.h"

#include <optional>
#include <set>

#include "platform/error.h"
#include "platform/files.h"
#include "utils/text_utils.h"
#include "utils/whole_number.h"

namespace qel {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  // An all-blank line gives empty text rather than a view whose begin lies past its end.
  if (begin == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// The name of a section header line ("[Name]"), or nullopt for other lines.
std::optional<std::string_view> SectionName(std::string_view line) {
  const std::string_view trimmed = TrimBlanks(line);
  if (!trimmed.starts_with('[')) return std::nullopt;
  const std::size_t close = trimmed.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // Text after the first "]" is ignored, so "[Main] ; note" names Main, and the blanks inside the
  // brackets are trimmed too.
  return TrimBlanks(trimmed.substr(1, close - 1));
}

// The key of an entry line, or nullopt for comments and lines without "=".
std::optional<std::string_view> KeyName(std::string_view line) {
  const std::string_view trimmed = TrimBlanks(line);
  const std::size_t equals = trimmed.find('=');
  // The comment test runs on the trimmed line, so an indented ";x=1" is still a comment. A key may
  // be empty, as in "=5".
  if (trimmed.starts_with(';') || equals == std::string_view::npos) return std::nullopt;
  return TrimBlanks(trimmed.substr(0, equals));
}

std::string_view RawValue(std::string_view line) {
  // This is called only on lines that KeyName accepted, so find always hits an "=". The value
  // keeps any later "=" signs: "a=b=c" gives "b=c".
  std::string_view value = TrimBlanks(line.substr(line.find('=') + 1));
  const bool quoted =
      value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
  return quoted ? value.substr(1, value.size() - 2) : value;
}

// Where a key lives in the file's lines: the index of its line, or, when
// the key is missing, where a new line for it goes (npos: no such section).
struct KeyPlace {
  std::size_t line = std::string::npos;
  std::size_t insert_at = std::string::npos;
};

KeyPlace FindKey(const NameValueList& lines, std::string_view section, std::string_view key) {
  KeyPlace place;
  bool inside = false;
  for (std::size_t i = 0; i < lines.Count(); ++i) {
    if (const auto name = SectionName(lines[i])) {
      if (inside) break;  // only the first section of that name counts
      inside = EqualsIgnoreCase(*name, section);
      // insert_at starts just after the header, so a key added to an empty section follows the
      // header directly.
      if (inside) place.insert_at = i + 1;
      continue;
    }
    // Lines before the first header and lines in other sections are never matched.
    if (!inside) continue;
    // insert_at trails the last non-blank line of the section, comments included, so a new key
    // lands before the blank lines that separate the section from the next one. For "[A]", "x=1",
    // "", "[B]" it is 2.
    if (!TrimBlanks(lines[i]).empty()) place.insert_at = i + 1;
    const auto name = KeyName(lines[i]);
    if (name && EqualsIgnoreCase(*name, key)) {
      place.line = i;
      return place;
    }
  }
  return place;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

IniFile::IniFile(platform::Files& files, std::string path) : files_(files), path_(std::move(path)) {}

NameValueList IniFile::LoadForRead() {
  NameValueList lines;
  try {
    if (files_.FileExists(path_)) lines.LoadFromFile(files_, path_);
  } catch (const Exception&) {
    lines.Clear();  // an unreadable file reads as an empty one
  }
  return lines;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view default_value) {
  const NameValueList lines = LoadForRead();
  const KeyPlace place = FindKey(lines, section, key);
  // A key that is present with an empty value gives empty text, not the default.
  if (place.line == std::string::npos) return std::string(default_value);
  return std::string(RawValue(lines[place.line]));
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int default_value) {
  return ParseWholeNumber(ReadString(section, key, "")).value_or(default_value);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool default_value) {
  // The default is mapped to 1 or 0 so it survives the comparison; a stored "2" or "-1" reads as
  // true.
  return ReadInteger(section, key, default_value ? 1 : 0) != 0;
}

void IniFile::RequireUnambiguousSection(std::string_view section) {
  if (!files_.FileExists(path_)) return;
  NameValueList lines;
  // Unlike LoadForRead, a read failure is not caught here and reaches the caller.
  lines.LoadFromFile(files_, path_);
  // Appended piecewise, as in SetKey.
  std::string where(1, '[');
  where.append(section).append("] in ").append(path_);
  bool seen = false;
  bool inside = false;
  std::set<std::string> keys;
  for (std::size_t i = 0; i < lines.Count(); ++i) {
    if (const auto name = SectionName(lines[i])) {
      // `inside` is set again at every header, so keys are gathered only from the matching
      // section. A repeat of that header raises before any of its keys are examined.
      inside = EqualsIgnoreCase(*name, section);
      if (inside && seen) throw Exception("The section " + where + " stands more than once");
      seen = seen || inside;
      continue;
    }
    const auto key = inside ? KeyName(lines[i]) : std::nullopt;
    // Keys are stored folded by ToLowerAscii, so "Path" and "PATH" count as the same key, matching
    // the case-insensitive reads.
    if (key && !keys.insert(ToLowerAscii(*key)).second) {
      throw Exception("The key " + std::string(*key) + " of " + where + " stands more than once");
    }
  }
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  WriteStrings(section, {{std::string(key), std::string(value)}});
}

void IniFile::WriteStrings(std::string_view section, const std::vector<std::pair<std::string, std::string>>& entries) {
  for (const auto& [key, value] : entries) {
    // Every entry is checked before the file is touched, so one bad entry leaves the file
    // unchanged. With no entries nothing is checked, and the file is still loaded and saved.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) {
      throw Exception("Cannot write a line break into " + key + " of [" + std::string(section) + "] in " + path_);
    }
  }
  NameValueList lines;
  // This load is not guarded, so an unreadable file raises here instead of being replaced by a
  // list holding only the new entries.
  if (files_.FileExists(path_)) lines.LoadFromFile(files_, path_);
  // Entries apply in order to the same list, so a key given twice ends as one line holding the
  // later value.
  for (const auto& [key, value] : entries) SetKey(lines, section, key, value);
  lines.SaveToFile(files_, path_);
}

void IniFile::SetKey(NameValueList& lines, std::string_view section, std::string_view key, std::string_view value) {
  const KeyPlace place = FindKey(lines, section, key);
  if (place.line != std::string::npos) {
    // The rewritten line keeps the key as spelled in the file, though trimmed, and drops the
    // line's indentation and the blanks around "=".
    const std::string_view old_key = *KeyName(lines[place.line]);
    lines[place.line] = std::string(old_key) + "=" + std::string(value);
  } else if (place.insert_at != std::string::npos) {
    // An insert before the end rebuilds the list's slots, which takes time linear in its size.
    lines.Insert(place.insert_at, std::string(key) + "=" + std::string(value));
  } else {
    // Appended piecewise: GCC 12 misreads `"[" + std::string(...)` as an overlapping copy.
    std::string header(1, '[');
    header.append(section).append("]");
    // A new section goes at the very end, with no blank line added before its header.
    lines.Add(std::move(header));
    lines.Add(std::string(key) + "=" + std::string(value));
  }
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace qel
