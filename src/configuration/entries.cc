/*
 * Reads one numbered entry of a server configuration by building each of its keys and looking it
 * up.
 */
#include "configuration/entries.h"

#include "utils/text_utils.h"
#include "utils/whole_number.h"

namespace qel::configuration {

// The number is written without padding: EntryKey(12, "WAIT") gives "FILE12WAIT".
std::string EntryKey(int n, std::string_view suffix) { return "FILE" + std::to_string(n) + std::string(suffix); }

Entry ReadEntry(const NameValueList& configuration, int n) {
  Entry entry;
  // Only the name is trimmed; the other texts keep any blanks around them.
  entry.name = TrimControl(configuration.Values(EntryKey(n, "NAME")));
  entry.version = configuration.Values(EntryKey(n, "VERSION"));
  entry.execute = configuration.Values(EntryKey(n, "EXECUTE"));
  entry.request = configuration.Values(EntryKey(n, "REQUEST"));
  entry.message = configuration.Values(EntryKey(n, "MESSAGE"));
  entry.wait_ms = ParseWholeNumber(configuration.Values(EntryKey(n, "WAIT"))).value_or(0);
  return entry;
}

}  // namespace qel::configuration
