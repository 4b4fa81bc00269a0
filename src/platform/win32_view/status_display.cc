#include "platform/win32_view/status_display.h"

#include <richedit.h>

#include <algorithm>
#include <string>

#include "platform/error.h"
#include "platform/win32_view/view_colors.h"
#include "platform/win32/wide_text.h"

namespace qel::platform {
namespace {

// The RTF of `text` inside a group: braces and backslashes escaped, text
// beyond ASCII as \u escapes of its UTF-16 units, each line break a
// paragraph mark.
void AppendRtfText(std::string& rtf, const std::string& text) {
  const std::wstring wide = WideFromUtf8(text);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const wchar_t c = wide[i];
    if (c == L'\r' || c == L'\n') {
      rtf += "\\par ";
      if (c == L'\r' && i + 1 < wide.size() && wide[i + 1] == L'\n') ++i;
    } else if (c == L'\\' || c == L'{' || c == L'}') {
      rtf += '\\';
      rtf += static_cast<char>(c);
    } else if (c < 0x80) {
      rtf += static_cast<char>(c);
    } else {
      rtf += "\\u" + std::to_string(static_cast<short>(c)) + "?";
    }
  }
}

std::string ColourEntry(COLORREF colour) {
  return "\\red" + std::to_string(GetRValue(colour)) + "\\green" + std::to_string(GetGValue(colour)) + "\\blue" +
         std::to_string(GetBValue(colour)) + ";";
}

// The lines as one RTF document whose colour table holds their colours.
std::string LinesAsRtf(const std::vector<StatusLine>& lines, std::size_t from, COLORREF default_colour) {
  std::vector<COLORREF> colours;
  std::string body;
  for (std::size_t i = from; i < lines.size(); ++i) {
    const COLORREF colour = ToColorRef(lines[i].color, default_colour);
    auto found = std::find(colours.begin(), colours.end(), colour);
    if (found == colours.end()) found = colours.insert(colours.end(), colour);
    body += "\\cf" + std::to_string(found - colours.begin() + 1) + (lines[i].bold ? "\\b " : "\\b0 ");
    AppendRtfText(body, lines[i].text);
    body += "\\par\n";
  }
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\colortbl;";
  for (COLORREF colour : colours) rtf += ColourEntry(colour);
  return rtf + "}\n" + body + "}";
}

struct StreamSource {
  const std::string* data;
  std::size_t offset;
};

DWORD CALLBACK ReadStream(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* read) {
  auto* source = reinterpret_cast<StreamSource*>(cookie);
  const std::size_t count = std::min(static_cast<std::size_t>(size), source->data->size() - source->offset);
  std::copy_n(source->data->data() + source->offset, count, buffer);
  source->offset += count;
  *read = static_cast<LONG>(count);
  return 0;
}

int TextLength(HWND display) {
  GETTEXTLENGTHEX query{GTL_NUMCHARS | GTL_PRECISE, 1200};
  return static_cast<int>(SendMessageW(display, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&query), 0));
}

void Select(HWND display, int position) {
  CHARRANGE range{position, position};
  SendMessageW(display, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

}  // namespace

// From the system folder only: a file of the same name in the program's
// folder (where the update server's files land) or the current folder is
// never loaded.
RichEditLibrary::RichEditLibrary() {
  module_ = LoadLibraryExW(L"Msftedit.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  class_name_ = MSFTEDIT_CLASS;
  if (module_ == nullptr) {
    module_ = LoadLibraryExW(L"Riched20.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    class_name_ = RICHEDIT_CLASSW;
  }
  if (module_ == nullptr) {
    throw Exception("The rich-text control cannot be loaded (system error " + std::to_string(GetLastError()) + ")");
  }
}

RichEditLibrary::~RichEditLibrary() { FreeLibrary(module_); }

HWND CreateStatusDisplay(const RichEditLibrary& library, HWND parent, int id) {
  HWND display = CreateWindowExW(WS_EX_CLIENTEDGE, library.ClassName(), L"",
                                 WS_CHILD | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
                                     ES_DISABLENOSCROLL | ES_NOHIDESEL,
                                 0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
  if (display == nullptr) return nullptr;
  // A read-only display: an undo record for every line would only grow.
  SendMessageW(display, EM_SETUNDOLIMIT, 0, 0);
  // Without a limit the control stops taking text at 32767 characters.
  SendMessageW(display, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
  return display;
}

void AppendStatusLines(HWND display, const std::vector<StatusLine>& lines, std::size_t from,
                       COLORREF default_colour) {
  if (from >= lines.size()) return;
  const std::string rtf = LinesAsRtf(lines, from, default_colour);
  Select(display, TextLength(display));
  StreamSource source{&rtf, 0};
  EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&source), 0, ReadStream};
  SendMessageW(display, EM_STREAMIN, SF_RTF | SFF_SELECTION, reinterpret_cast<LPARAM>(&stream));
}

void SetStatusCaret(HWND display, int position) { Select(display, std::clamp(position, 0, TextLength(display))); }

}  // namespace qel::platform
