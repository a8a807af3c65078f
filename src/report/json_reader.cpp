/*
 * Reads JSON by recursive descent over one string view with a single read position, and answers
 * typed lookups on the resulting tree. Each parsing step starts at the first character of its
 * construct and, on success, leaves the position just after its last one, so the steps can call
 * one another without backing up. A failing step records the error and returns false, which its
 * callers pass straight up until the whole document is given up. The lookups return pointers into
 * the tree, so they hold only while it lives unchanged.
 */
#include "report/json_reader.h"

#include <charconv>
#include <cmath>

#include "util/text.h"

namespace vellmark {

namespace {

class Parser {
 public:
  Parser(std::string_view text, int maxDepth) : s_(text), maxDepth_(maxDepth) {}

  std::optional<JsonValue> Document(std::string& error) {
    JsonValue value;
    Blanks();
    if (Value(value, 0)) {
      Blanks();
      if (at_ != s_.size()) Fail("unexpected text after the JSON value");
    }
    if (!error_.empty()) {
      error = error_;
      return std::nullopt;
    }
    return value;
  }

 private:
  // The first error wins, because later ones would only be its consequences. The offset is the
  // read position at the time of the call, so callers place the position on the offending byte
  // first. The result is false so that a step can fail in one return.
  bool Fail(std::string_view what) {
    if (error_.empty()) error_ = std::string(what) + " at offset " + Decimal(static_cast<int64_t>(at_));
    return false;
  }
  bool Expected(std::string_view what) {
    if (at_ >= s_.size()) return Fail("unexpected end of the text: expected " + std::string(what) + ",");
    return Fail("expected " + std::string(what));
  }

  void Blanks() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
  }
  bool Take(char c) {
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // The position moves only on a full match, so an error points at the word's first letter. What
  // follows is left to the caller: "truex" passes here and fails at offset 4 in Document.
  bool Word(std::string_view word) {
    if (s_.substr(at_, word.size()) != word) return Expected("a JSON value");
    at_ += word.size();
    return true;
  }

  // Expects v to be freshly made: null sets no type and false sets no boolean, as both rely on the
  // defaults. The depth counts the containers already open around the value, so a scalar costs no
  // level.
  bool Value(JsonValue& v, int depth) {
    if (at_ >= s_.size()) return Expected("a JSON value");
    switch (s_[at_]) {
      case '{': return Object(v, depth + 1);
      case '[': return Array(v, depth + 1);
      case '"':
        v.type = JsonValue::Type::String;
        return String(v.text);
      case 't':
        v.type = JsonValue::Type::Bool;
        v.boolean = true;
        return Word("true");
      case 'f':
        v.type = JsonValue::Type::Bool;
        return Word("false");
      case 'n': return Word("null");
      default: return Number(v);
    }
  }

  bool Object(JsonValue& v, int depth) {
    // Checked before anything inside is read, which bounds the recursion. The outermost container
    // has depth 1, so with a limit of 64 the 65th nested one is refused.
    if (depth > maxDepth_) return Fail("nesting deeper than " + Decimal(maxDepth_) + " levels");
    v.type = JsonValue::Type::Object;
    ++at_;
    Blanks();
    if (Take('}')) return true;
    while (true) {
      Blanks();
      JsonMember member;
      // Also reached after a comma, so a trailing one as in {"a":1,} is an error, not an end.
      if (at_ >= s_.size() || s_[at_] != '"') return Expected("a member name");
      if (!String(member.name)) return false;
      Blanks();
      if (!Take(':')) return Expected("':'");
      Blanks();
      if (!Value(member.value, depth)) return false;
      v.members.push_back(std::move(member));
      Blanks();
      if (Take('}')) return true;
      if (!Take(',')) return Expected("',' or '}'");
    }
  }

  bool Array(JsonValue& v, int depth) {
    if (depth > maxDepth_) return Fail("nesting deeper than " + Decimal(maxDepth_) + " levels");
    v.type = JsonValue::Type::Array;
    ++at_;
    Blanks();
    if (Take(']')) return true;
    while (true) {
      Blanks();
      // The item is parsed in place to spare moving a finished subtree. The reference stays valid
      // because nested values grow only their own vectors, never this one.
      v.items.emplace_back();
      if (!Value(v.items.back(), depth)) return false;
      Blanks();
      if (Take(']')) return true;
      if (!Take(',')) return Expected("',' or ']'");
    }
  }

  bool Hex4(uint32_t& out) {
    // The position never passes the end, so the unsigned subtraction cannot wrap.
    if (s_.size() - at_ < 4) return Fail("a \\u escape needs four hex digits");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[at_++];
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<uint32_t>(c - 'A' + 10);
      else return Fail("a \\u escape needs four hex digits");
    }
    return true;
  }

  // Writes one to four bytes, six payload bits in each continuation byte: 0x20AC becomes E2 82 AC.
  // The caller must have replaced surrogates already, since they would be encoded here like any
  // other value.
  static void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool String(std::string& out) {
    ++at_;  // the opening quote
    while (true) {
      const size_t start = at_;
      // Plain text is taken in whole runs, up to a quote, a backslash or a control character. The
      // cast matters where char is signed: bytes from 0x80 up would be negative and count as
      // control characters.
      while (at_ < s_.size() && s_[at_] != '"' && s_[at_] != '\\' && static_cast<unsigned char>(s_[at_]) >= 0x20) {
        ++at_;
      }
      out.append(s_.substr(start, at_ - start));
      if (at_ >= s_.size()) return Fail("unexpected end of the text inside a string,");
      const char c = s_[at_];
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c != '\\') return Fail("a control character inside a string");
      ++at_;
      if (at_ >= s_.size()) return Fail("unexpected end of the text inside a string,");
      const char e = s_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp = 0;
          if (!Hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(at_, 2) == "\\u") {
            const size_t back = at_;
            at_ += 2;
            uint32_t low = 0;
            if (!Hex4(low)) return false;
            if (low >= 0xDC00 && low < 0xE000) cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            else at_ = back;  // a lone high surrogate; the next escape stands alone
          }
          // A lone surrogate has no UTF-8 form: it becomes U+FFFD.
          if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
          AppendUtf8(out, cp);
          break;
        }
        default:
          // The letter was already consumed; stepping back makes the error's offset point at it.
          --at_;
          return Fail("an unknown escape in a string");
      }
    }
  }

  bool Number(JsonValue& v) {
    const size_t start = at_;
    const auto digits = [&] {
      const size_t from = at_;
      while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
      return at_ > from;
    };
    Take('-');
    // A leading zero ends the whole part, so "01" reads as 0 and the caller then fails on the "1".
    if (Take('0')) {
      // no more digits after a leading zero
    } else if (!digits()) {
      at_ = start;
      return Expected("a JSON value");
    }
    if (Take('.') && !digits()) return Expected("a digit");
    if (Take('e') || Take('E')) {
      if (!Take('+')) Take('-');
      if (!digits()) return Expected("a digit");
    }
    double value = 0;
    // The grammar is checked above because from_chars alone is laxer about it: it would take "01"
    // whole. It also ignores the locale, so the decimal separator stays a point.
    const auto [end, ec] = std::from_chars(s_.data() + start, s_.data() + at_, value);
    // Out of range: infinity, as the sign says; the callers want whole numbers.
    if (ec == std::errc::result_out_of_range) value = s_[start] == '-' ? -HUGE_VAL : HUGE_VAL;
    else if (ec != std::errc() || end != s_.data() + at_) return Fail("a number that cannot be read");
    v.type = JsonValue::Type::Number;
    v.number = value;
    return true;
  }

  std::string_view s_;
  size_t at_ = 0;
  int maxDepth_;
  std::string error_;
};

}  // namespace

const JsonValue* JsonValue::Find(std::string_view key) const {
  if (type != Type::Object) return nullptr;
  for (const JsonMember& member : members) {
    if (member.name == key) return &member.value;
  }
  return nullptr;
}

const std::string* JsonValue::StringAt(std::string_view key) const {
  const JsonValue* v = Find(key);
  return v != nullptr && v->type == Type::String ? &v->text : nullptr;
}

// Goes by the value, not the spelling: 1e3 gives 1000 and 1.5 gives nullopt. The range is tested
// before the cast, which is undefined for a double that does not fit; infinity fails that test
// too.
std::optional<int64_t> JsonValue::IntegerAt(std::string_view key) const {
  const JsonValue* v = Find(key);
  if (v == nullptr || v->type != Type::Number) return std::nullopt;
  const double n = v->number;
  // 2^63 as a double: anything at or above it does not fit.
  if (!(n >= -9223372036854775808.0 && n < 9223372036854775808.0) || std::trunc(n) != n) return std::nullopt;
  return static_cast<int64_t>(n);
}

std::optional<JsonValue> ParseJson(std::string_view text, std::string& error, int maxDepth) {
  return Parser(text, maxDepth).Document(error);
}

}  // namespace vellmark
