#include "platform/formats/flat_json.h"

#include <cstdint>

#include "platform/formats/utf8.h"

namespace qel::platform {
namespace {

constexpr int kMaxDepth = 64;

struct NotJson {};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  std::map<std::string, std::string> TopObject() {
    SkipSpace();
    std::map<std::string, std::string> strings;
    Object(0, &strings);
    SkipSpace();
    if (at_ != text_.size()) throw NotJson();
    return strings;
  }

 private:
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  char Next() {
    if (at_ >= text_.size()) throw NotJson();
    return text_[at_++];
  }
  void Expect(char c) {
    if (Next() != c) throw NotJson();
  }
  void SkipSpace() {
    while (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r') ++at_;
  }

  // Members that hold strings go to `strings` when it is given.
  void Object(int depth, std::map<std::string, std::string>* strings) {
    if (depth > kMaxDepth) throw NotJson();
    Expect('{');
    SkipSpace();
    if (Peek() == '}') {
      ++at_;
      return;
    }
    for (;;) {
      SkipSpace();
      std::string name = String();
      SkipSpace();
      Expect(':');
      SkipSpace();
      if (Peek() == '"') {
        std::string value = String();
        if (strings) (*strings)[std::move(name)] = std::move(value);
      } else {
        Value(depth + 1);
      }
      SkipSpace();
      if (Peek() != ',') break;
      ++at_;
    }
    Expect('}');
  }

  void Array(int depth) {
    if (depth > kMaxDepth) throw NotJson();
    Expect('[');
    SkipSpace();
    if (Peek() == ']') {
      ++at_;
      return;
    }
    for (;;) {
      SkipSpace();
      Value(depth + 1);
      SkipSpace();
      if (Peek() != ',') break;
      ++at_;
    }
    Expect(']');
  }

  void Value(int depth) {
    const char c = Peek();
    if (c == '{') return Object(depth, nullptr);
    if (c == '[') return Array(depth);
    if (c == '"') {
      String();
      return;
    }
    if (c == '-' || (c >= '0' && c <= '9')) return Number();
    for (std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(at_, word.size()) == word) {
        at_ += word.size();
        return;
      }
    }
    throw NotJson();
  }

  void Digits() {
    if (!(Peek() >= '0' && Peek() <= '9')) throw NotJson();
    while (Peek() >= '0' && Peek() <= '9') ++at_;
  }

  void Number() {
    if (Peek() == '-') ++at_;
    if (Peek() == '0') {
      ++at_;
    } else {
      Digits();
    }
    if (Peek() == '.') {
      ++at_;
      Digits();
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++at_;
      if (Peek() == '+' || Peek() == '-') ++at_;
      Digits();
    }
  }

  std::uint32_t Hex4() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = Next();
      std::uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        throw NotJson();
      }
      value = value * 16 + digit;
    }
    return value;
  }

  // The code point of a "\u" escape whose "\u" has been read, joining a
  // surrogate pair; a lone surrogate becomes U+FFFD.
  std::uint32_t Unicode() {
    const std::uint32_t unit = Hex4();
    if (unit >= 0xDC00 && unit < 0xE000) return 0xFFFD;
    if (unit < 0xD800 || unit >= 0xDC00) return unit;
    if (text_.substr(at_, 2) != "\\u") return 0xFFFD;
    const std::size_t pair_at = at_;
    at_ += 2;
    const std::uint32_t low = Hex4();
    if (low >= 0xDC00 && low < 0xE000) return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    at_ = pair_at;
    return 0xFFFD;
  }

  void Escape(std::string& out) {
    const char c = Next();
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out += c;
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u':
        AppendUtf8(out, Unicode());
        break;
      default:
        throw NotJson();
    }
  }

  std::string String() {
    Expect('"');
    std::string out;
    for (;;) {
      const char c = Next();
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) throw NotJson();
      if (c == '\\') {
        Escape(out);
      } else {
        out += c;
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<std::map<std::string, std::string>> JsonObjectStrings(std::string_view text) {
  try {
    return JsonReader(text).TopObject();
  } catch (const NotJson&) {
    return std::nullopt;
  }
}

}  // namespace qel::platform
