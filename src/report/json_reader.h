#pragma once
// A small JSON reader (RFC 8259) for the files the program reads back, such
// as an earlier run's output given as a baseline, in two forms: a cursor
// that walks the text value by value and keeps only what its caller takes,
// so that what a large file costs is what is kept of it; and, built on it,
// a whole tree. Nesting deeper than a limit is refused, so a hostile file
// cannot exhaust the stack.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellmark {

struct JsonMember;

class JsonValue {
 public:
  enum class Type : uint8_t { Null, Bool, Number, String, Array, Object };

  Type type = Type::Null;
  bool boolean = false;
  double number = 0;
  std::string text;                                        // String
  std::vector<JsonValue> items;                            // Array
  std::vector<JsonMember> members;                         // Object, in file order

  bool IsObject() const { return type == Type::Object; }
  bool IsArray() const { return type == Type::Array; }
  // The first member of that name of an object; null for a missing member
  // or a value that is no object.
  const JsonValue* Find(std::string_view key) const;
  // The text of a string member; null when it is missing or no string.
  const std::string* StringAt(std::string_view key) const;
  // A member that is a whole number in the range of int64_t; nullopt when
  // it is missing, null, or anything else.
  std::optional<int64_t> IntegerAt(std::string_view key) const;
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

inline constexpr int kJsonMaxDepth = 64;

// Walks one JSON text: a value with nothing but blanks around it. Each call
// reads the value at the cursor, or enters it (an object or an array);
// a value not wanted is skipped, read and checked but not kept. The first
// error stops the walk: every later call returns false (or nullopt) and
// Error() says what is wrong and at which byte offset ("expected ':' at
// offset 17").
//
//   JsonCursor c(text);
//   if (c.EnterObject()) {
//     for (std::string name; c.NextMember(name);) {
//       if (name == "id") id = c.Integer(); else c.Skip();
//     }
//   }
//   c.Finish();  // nothing but blanks after the value
class JsonCursor {
 public:
  explicit JsonCursor(std::string_view text, int maxDepth = kJsonMaxDepth) : s_(text), maxDepth_(maxDepth) {}

  // The type of the value at the cursor, by its first character; Null too
  // at the end of the text or after an error (reading it then fails).
  JsonValue::Type Peek();

  // Enters the object or array at the cursor; when the value there is of
  // another type it is skipped and the call returns false, Failed() telling
  // whether that was an error.
  bool EnterObject();
  bool EnterArray();
  // The next member of the object entered last: its name, with the cursor
  // at its value, which the caller reads, enters or skips before the next
  // call. False after the last member (the object is left) or on an error.
  bool NextMember(std::string& name);
  // The same for the items of an array.
  bool NextItem();

  // The value at the cursor when it is of the type asked for; any other
  // value is skipped and gives false or nullopt.
  bool String(std::string& out);
  std::optional<double> Number();
  std::optional<bool> Bool();
  // A number that is whole and in the range of int64_t.
  std::optional<int64_t> Integer();
  // Reads and drops the value at the cursor.
  bool Skip();
  // After the value: only blanks may follow.
  bool Finish();

  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }

  // Reads the value at the cursor whole; the tree reader's step.
  bool Read(JsonValue& value);

 private:
  bool Fail(std::string_view what);
  bool Expected(std::string_view what);
  void Blanks();
  bool Take(char c);
  bool Word(std::string_view word);
  bool Enter(char open);
  bool Next(char close, std::string_view expected);
  bool NextMemberName(std::string* name);
  bool Hex4(uint32_t& out);
  bool ReadString(std::string* out);
  bool ReadNumber(double& out);

  std::string_view s_;
  size_t at_ = 0;
  int maxDepth_;
  // Per object or array entered and not left: whether an item was read.
  std::vector<bool> open_;
  std::string error_;
};

// Parses one JSON text whole. On an error returns nullopt and sets error as
// JsonCursor::Error() says it.
std::optional<JsonValue> ParseJson(std::string_view text, std::string& error, int maxDepth = kJsonMaxDepth);

}  // namespace vellmark
