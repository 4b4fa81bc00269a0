// The name=value list against a plain vector: a fuzzed sequence of edits and
// lookups must leave both with the same lines, and every lookup by name must
// find what a linear search finds. The list keeps a name index and slot
// positions up to date across edits; this is where they would drift.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "utils/name_value_list.h"

namespace {

// Folds ASCII A to Z only. Every other byte, including non-ASCII letters, compares exactly.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // Lengths must match because folding never changes a string's length.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

// Mirrors the list's name lookup: the name is the part before the first "=", the first match wins
// when names repeat, and a line without "=" never matches. So name "abc" finds "ABC=1" but not the
// line "abc".
int ModelIndexOfName(const std::vector<std::string>& lines, std::string_view name) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t equals = lines[i].find('=');
    if (equals != std::string::npos && SameIgnoringCase(std::string_view(lines[i]).substr(0, equals), name)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int ModelIndexOf(const std::vector<std::string>& lines, std::string_view text) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Compares whole lines rather than names, again ignoring case.
    if (SameIgnoringCase(lines[i], text)) return static_cast<int>(i);
  }
  return -1;
}

// Lines of text without a byte-order mark: split at CR LF, CR or LF, a
// final break starting no further line.
std::vector<std::string> ModelSplit(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(at));
      break;
    }
    lines.emplace_back(text.substr(at, end - at));
    // A CR LF pair counts as one break, but LF followed by CR counts as two. So "a\n\rb" gives
    // "a", "" and "b", while "a\r\nb" gives "a" and "b". A trailing break ends the loop, so "a\n"
    // gives just "a", and empty text gives no lines.
    at = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
  }
  return lines;
}

// For text with one of these marks the split is not modelled. The model takes the list's own
// lines, and only the absence of breaks is checked.
bool HasMark(std::string_view bytes) {
  return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

void CheckLookup(const qel::NameValueList& list, const std::vector<std::string>& model, std::string_view name) {
  const int expected = ModelIndexOfName(model, name);
  if (list.IndexOfName(name) != expected) std::abort();
  // The value is everything after the first "=", so "a=b=c" gives "b=c". A name with no match must
  // read as an empty value.
  const std::string value = expected < 0 ? "" : model[expected].substr(model[expected].find('=') + 1);
  if (list.Values(name) != value) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  qel::NameValueList list;
  std::vector<std::string> model;
  while (input.remaining_bytes() > 0) {
    // Drawn for every operation, before it, so the check after the switch can index with it. It is
    // 0 when the model is empty, and operations 2 and 3 then skip.
    const std::size_t pick = model.empty() ? 0 : input.ConsumeIntegralInRange<std::size_t>(0, model.size() - 1);
    // Values 7 and above reach the default, which clears both lists.
    switch (input.ConsumeIntegralInRange(0, 7)) {
      case 0: {
        std::string line = input.ConsumeRandomLengthString(24);
        model.push_back(line);
        list.Add(std::move(line));
        break;
      }
      case 1: {
        // May equal the size, which inserts at the end.
        const std::size_t at = input.ConsumeIntegralInRange<std::size_t>(0, model.size());
        std::string line = input.ConsumeRandomLengthString(24);
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), line);
        list.Insert(at, std::move(line));
        break;
      }
      case 2:
        if (model.empty()) break;
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(pick));
        list.Delete(pick);
        break;
      case 3:
        if (model.empty()) break;
        model[pick] = input.ConsumeRandomLengthString(24);
        // Writes through the list's operator[], so the name index has to follow an assignment in
        // place.
        list[pick] = model[pick];
        break;
      case 4:
        CheckLookup(list, model, input.ConsumeRandomLengthString(12));
        // Looks up the name of an existing line, so hits are tested as well as the mostly missing
        // fuzzed names. A line without "=" passes the whole line, which must not match that line.
        if (!model.empty()) CheckLookup(list, model, model[pick].substr(0, model[pick].find('=')));
        break;
      case 5: {
        // With an empty model any text must give -1; otherwise this line should be found at or
        // before pick.
        const std::string text = model.empty() ? input.ConsumeRandomLengthString(12) : model[pick];
        if (list.IndexOf(text) != ModelIndexOf(model, text)) std::abort();
        break;
      }
      case 6: {
        const std::string bytes = input.ConsumeRandomLengthString(200);
        list.SetText(bytes);
        model = HasMark(bytes) ? list.Lines() : ModelSplit(bytes);
        for (const std::string& line : model) {
          // No split line may keep a CR or LF, whichever split produced it.
          if (line.find_first_of("\r\n") != std::string::npos) std::abort();
        }
        break;
      }
      default:
        model.clear();
        list.Clear();
        break;
    }
    if (list.Count() != model.size()) std::abort();
    // pick can be past the end after a delete: with 3 lines and pick 2, a delete leaves 2 lines
    // and pick % 2 = 0.
    if (!model.empty() && list[pick % model.size()] != model[pick % model.size()]) std::abort();
  }
  if (list.Lines() != model) std::abort();
  std::string text;
  // The list's text ends every line with CR LF, the last one included, and is empty for an empty
  // list.
  for (const std::string& line : model) text += line + "\r\n";
  if (list.Text() != text) std::abort();
  for (const std::string& line : model) CheckLookup(list, model, line.substr(0, line.find('=')));
  return 0;
}
