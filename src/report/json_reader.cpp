/*
 * Parses JSON text by recursive descent over one position, at_, which stays at or before the end
 * of the text. The readers share two more pieces of state: error_, whose first message stops the
 * walk, and open_, the stack of containers entered, which Enter pushes and Next pops. Skip and
 * Read recurse through Enter and Next for nested values, so one depth check there bounds the
 * recursion of both. ParseJson builds a tree with Read and then calls Finish, and the tree's
 * lookups share the cursor's whole-number rule.
 */
#include "report/json_reader.h"

#include <cassert>
#include <charconv>
#include <cmath>

#include "util/text.h"
#include "util/text_encoding.h"

namespace vellmark {

namespace {

// A number that is whole and in the range of int64_t.
std::optional<int64_t> WholeNumber(double n) {
  // 2^63 as a double: anything at or above it does not fit.
  if (!(n >= -9223372036854775808.0 && n < 9223372036854775808.0) || std::trunc(n) != n) return std::nullopt;
  // The range check must come before this cast, which is undefined for a value int64_t cannot
  // hold. Its negated form also turns NaN away. 2.0 gives 2, while 2.5 gives nullopt.
  return static_cast<int64_t>(n);
}

}  // namespace

// Keeps the first message only, since later ones would be consequences of it. It returns false so
// that a caller can report and leave in one statement. The offset is at_ at the time of the call,
// so callers place the cursor first.
bool JsonCursor::Fail(std::string_view what) {
  if (error_.empty()) error_ = std::string(what) + " at offset " + Decimal(static_cast<int64_t>(at_));
  return false;
}

bool JsonCursor::Expected(std::string_view what) {
  if (at_ >= s_.size()) return Fail("unexpected end of the text: expected " + std::string(what) + ",");
  return Fail("expected " + std::string(what));
}

void JsonCursor::Blanks() {
  while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
}

bool JsonCursor::Take(char c) {
  if (at_ < s_.size() && s_[at_] == c) {
    ++at_;
    return true;
  }
  return false;
}

// Near the end of the text substr gives a shorter piece, which then compares unequal. What follows
// the word is not looked at here: in [truex] the x is refused by the next call to Next.
bool JsonCursor::Word(std::string_view word) {
  if (s_.substr(at_, word.size()) != word) return Expected("a JSON value");
  at_ += word.size();
  return true;
}

JsonValue::Type JsonCursor::Peek() {
  if (Failed()) return JsonValue::Type::Null;
  Blanks();
  if (at_ >= s_.size()) return JsonValue::Type::Null;
  // One character decides, so callers must still check the rest: tru counts as Bool here and fails
  // in Word.
  switch (s_[at_]) {
    case '{': return JsonValue::Type::Object;
    case '[': return JsonValue::Type::Array;
    case '"': return JsonValue::Type::String;
    case 't':
    case 'f': return JsonValue::Type::Bool;
    case 'n': return JsonValue::Type::Null;
    default: return JsonValue::Type::Number;  // or not JSON, which reading it says
  }
}

bool JsonCursor::Enter(char open) {
  if (Failed()) return false;
  Blanks();
  if (at_ >= s_.size() || s_[at_] != open) {
    // Skipping the unwanted value leaves the cursor after it, so a caller's loop can go on with
    // the next member. At the end of the text Skip records the error.
    Skip();
    return false;
  }
  // Checked before the push: with a limit of 64, the 64th nested container is entered and the 65th
  // refused, with the offset at its bracket.
  if (static_cast<int>(open_.size()) >= maxDepth_) return Fail("nesting deeper than " + Decimal(maxDepth_) + " levels");
  ++at_;
  open_.push_back(false);
  return true;
}

bool JsonCursor::EnterObject() { return Enter('{'); }
bool JsonCursor::EnterArray() { return Enter('['); }

// Moves to the next item or leaves the container. The flag on top of open_ is false until the
// first item, so [1 2] fails for want of a comma and [,1] fails when the item is read. After a
// comma it returns true without looking for the closing bracket, so in [1,] reading the item
// reports the error.
bool JsonCursor::Next(char close, std::string_view expected) {
  if (Failed()) return false;
  assert(!open_.empty());
  Blanks();
  if (Take(close)) {
    open_.pop_back();
    return false;
  }
  if (open_.back()) {
    if (!Take(',')) return Expected(expected);
    Blanks();
  }
  open_.back() = true;
  return true;
}

// The next member's name, into name; checked and dropped when name is null.
bool JsonCursor::NextMemberName(std::string* name) {
  if (!Next('}', "',' or '}'")) return false;
  if (at_ >= s_.size() || s_[at_] != '"') return Expected("a member name");
  // ReadString appends, so a name left from the previous member has to go first.
  if (name != nullptr) name->clear();
  if (!ReadString(name)) return false;
  Blanks();
  if (!Take(':')) return Expected("':'");
  Blanks();
  return true;
}

bool JsonCursor::NextMember(std::string& name) { return NextMemberName(&name); }

bool JsonCursor::NextItem() { return Next(']', "',' or ']'"); }

bool JsonCursor::Hex4(uint32_t& out) {
  // The subtraction cannot wrap, as at_ never passes the end of the text.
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

// The string at the cursor, into out; checked and dropped when out is null.
bool JsonCursor::ReadString(std::string* out) {
  ++at_;  // the opening quote
  while (true) {
    const size_t start = at_;
    // The cast matters where char is signed: bytes from 0x80 up would be negative and be taken for
    // control characters.
    while (at_ < s_.size() && s_[at_] != '"' && s_[at_] != '\\' && static_cast<unsigned char>(s_[at_]) >= 0x20) {
      ++at_;
    }
    if (out != nullptr) out->append(s_.substr(start, at_ - start));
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
    char plain = 0;
    switch (e) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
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
        if (out != nullptr) AppendUtf8(*out, cp);
        continue;
      }
      default:
        // Steps back so that the offset names the unknown letter.
        --at_;
        return Fail("an unknown escape in a string");
    }
    if (out != nullptr) *out += plain;
  }
}

// Walks the JSON grammar first, because from_chars alone would also take forms such as inf or 01.
// For 01 it reads 0 and leaves the 1, which Next or Finish then refuses.
bool JsonCursor::ReadNumber(double& out) {
  const size_t start = at_;
  const auto digits = [&] {
    const size_t from = at_;
    while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
    return at_ > from;
  };
  Take('-');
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
  const auto [end, ec] = std::from_chars(s_.data() + start, s_.data() + at_, out);
  // Out of range: infinity, as the sign says; the callers want whole numbers.
  if (ec == std::errc::result_out_of_range) out = s_[start] == '-' ? -HUGE_VAL : HUGE_VAL;
  else if (ec != std::errc() || end != s_.data() + at_) return Fail("a number that cannot be read");
  return true;
}

bool JsonCursor::String(std::string& out) {
  if (Peek() != JsonValue::Type::String) {
    Skip();
    return false;
  }
  out.clear();
  return ReadString(&out);
}

std::optional<double> JsonCursor::Number() {
  double n = 0;
  if (Peek() != JsonValue::Type::Number) {
    Skip();
    return std::nullopt;
  }
  if (!ReadNumber(n)) return std::nullopt;
  return n;
}

std::optional<bool> JsonCursor::Bool() {
  if (Peek() != JsonValue::Type::Bool) {
    Skip();
    return std::nullopt;
  }
  const bool value = s_[at_] == 't';
  if (!Word(value ? "true" : "false")) return std::nullopt;
  return value;
}

// nullopt alone does not mean an error: 1.5 or 1e999 is read past and the walk goes on. Failed()
// tells the two apart.
std::optional<int64_t> JsonCursor::Integer() {
  const std::optional<double> n = Number();
  return n ? WholeNumber(*n) : std::nullopt;
}

bool JsonCursor::Skip() {
  if (Failed()) return false;
  Blanks();
  if (at_ >= s_.size()) return Expected("a JSON value");
  double number = 0;
  switch (s_[at_]) {
    case '{':
      if (!EnterObject()) return false;
      while (NextMemberName(nullptr)) {
        if (!Skip()) return false;
      }
      // The loop ends both at the closing brace and on an error, and only Failed() separates them.
      return !Failed();
    case '[':
      if (!EnterArray()) return false;
      while (NextItem()) {
        if (!Skip()) return false;
      }
      return !Failed();
    case '"': return ReadString(nullptr);
    case 't': return Word("true");
    case 'f': return Word("false");
    case 'n': return Word("null");
    default: return ReadNumber(number);
  }
}

// Expects a fresh value, since members, items and text are appended to and null leaves the type as
// it is. On an error it may be left partly filled.
bool JsonCursor::Read(JsonValue& v) {
  switch (Peek()) {
    case JsonValue::Type::Object:
      if (!EnterObject()) return false;
      v.type = JsonValue::Type::Object;
      for (std::string name; NextMember(name);) {
        JsonMember member{std::move(name), {}};
        if (!Read(member.value)) return false;
        v.members.push_back(std::move(member));
      }
      return !Failed();
    case JsonValue::Type::Array:
      if (!EnterArray()) return false;
      v.type = JsonValue::Type::Array;
      while (NextItem()) {
        v.items.emplace_back();
        // The reference stays valid during the recursion, which grows the child's own vectors and
        // not this one.
        if (!Read(v.items.back())) return false;
      }
      return !Failed();
    case JsonValue::Type::String:
      v.type = JsonValue::Type::String;
      return ReadString(&v.text);
    case JsonValue::Type::Bool:
      if (const std::optional<bool> b = Bool()) {
        v.type = JsonValue::Type::Bool;
        v.boolean = *b;
        return true;
      }
      return false;
    case JsonValue::Type::Number:
      v.type = JsonValue::Type::Number;
      return ReadNumber(v.number);
    case JsonValue::Type::Null: return Skip();  // null, or the end of the text, which Skip reports
  }
  return false;
}

bool JsonCursor::Finish() {
  if (Failed()) return false;
  Blanks();
  if (at_ != s_.size()) return Fail("unexpected text after the JSON value");
  return true;
}

// A linear search in file order, so of duplicate names the first wins. The pointer refers into
// this tree and lasts only while its members are unchanged.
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

std::optional<int64_t> JsonValue::IntegerAt(std::string_view key) const {
  const JsonValue* v = Find(key);
  if (v == nullptr || v->type != Type::Number) return std::nullopt;
  return WholeNumber(v->number);
}

std::optional<JsonValue> ParseJson(std::string_view text, std::string& error, int maxDepth) {
  JsonCursor cursor(text, maxDepth);
  JsonValue value;
  // The result can be ignored because Finish returns false after any earlier error. Empty text
  // fails too, through Skip.
  cursor.Read(value);
  if (!cursor.Finish()) {
    error = cursor.Error();
    return std::nullopt;
  }
  return value;
}

}  // namespace vellmark
