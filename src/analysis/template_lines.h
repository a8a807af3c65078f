#pragma once
// The template language's lines, as the object-template reader keeps them:
// one pass over a file's bytes keeps the few commands that name meshes,
// collision meshes, templates, LOD distances and other files, with their
// words; every other line is passed over.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/object_templates.h"

namespace vellmark::template_lines {

// The commands kept; every other is read and passed over.
enum class Op : uint8_t {
  Include,
  Run,
  GeometryCreate,
  GeometryActive,
  GeometryActiveSafe,
  GeometryLodDistance,
  CollisionCreate,
  ObjectGeometry,
  ObjectCollision,
};

struct Command {
  Op op;
  int32_t line = 0;
  bool inIfBlock = false;
  bool hasArgument = false;  // a word holds "v_arg" (any case): run's arguments replace it
  // Its words after the command's name: KeptFile::words from firstWord on.
  size_t firstWord = 0;
  uint32_t wordCount = 0;  // a line holds at most kTemplateLineLimit bytes
};

// What is kept of a file: the commands above, in order, the words of all
// of them, one after the other in one text (word i ends at wordEnds[i]),
// and its length.
struct KeptFile {
  std::vector<Command> commands;
  std::string text;
  std::vector<size_t> wordEnds;
  int64_t length = 0;
  std::string_view Word(size_t i) const {
    const size_t begin = i == 0 ? 0 : wordEnds[i - 1];
    return std::string_view(text).substr(begin, wordEnds[i] - begin);
  }
};

// Reads a file's lines in one pass, in pieces, and keeps its commands.
// "rem" lines and "beginRem" ... "endRem" blocks are passed over; the
// commands of every branch of an "if" ... "endIf" block are kept, marked
// as in one.
class LineReader {
 public:
  explicit LineReader(KeptFile& kept) : kept_(kept) {}

  // The next bytes of the file, lines ending in "\n", "\r" or "\r\n";
  // each line is kept to kTemplateLineLimit bytes.
  void Feed(std::string_view bytes);
  // The file's end: its last line, if it has no end of its own.
  void Finish();

 private:
  void EndLine(std::string_view text);
  void Parse(std::string_view text);

  KeptFile& kept_;
  std::string line_;
  int32_t number_ = 0;
  bool afterCr_ = false;
  bool inRem_ = false;
  int ifDepth_ = 0;
};

// The word with each "v_argN" (any case) replaced by argument N (from 1);
// one past the arguments given reads as nothing.
std::string Substitute(std::string_view word, std::span<const std::string> args);

// A whole number or a real number that is the whole word; nullopt else.
std::optional<int64_t> WholeNumber(std::string_view word);
std::optional<double> RealNumber(const std::string& word);

}  // namespace vellmark::template_lines
