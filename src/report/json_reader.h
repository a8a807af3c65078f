#pragma once
// A small JSON reader (RFC 8259) for the files the program reads back, such
// as an earlier run's output given as a baseline. It builds the whole tree
// in memory; nesting deeper than a limit is refused, so a hostile file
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

// Parses one JSON text: a value with nothing but blanks around it. On an
// error returns nullopt and sets error to what is wrong and at which byte
// offset ("expected ':' at offset 17").
std::optional<JsonValue> ParseJson(std::string_view text, std::string& error, int maxDepth = kJsonMaxDepth);

}  // namespace vellmark
