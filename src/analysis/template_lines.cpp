#include "analysis/template_lines.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "util/text.h"
#include "util/text_encoding.h"

namespace vellmark::template_lines {
namespace {

// The commands kept, by their lower-cased names.
constexpr std::pair<std::string_view, Op> kCommands[] = {
    {"include", Op::Include},
    {"run", Op::Run},
    {"geometrytemplate.create", Op::GeometryCreate},
    {"geometrytemplate.active", Op::GeometryActive},
    {"geometrytemplate.activesafe", Op::GeometryActiveSafe},
    {"geometrytemplate.setsubgeometryloddistance", Op::GeometryLodDistance},
    {"collisionmanager.createtemplate", Op::CollisionCreate},
    {"objecttemplate.geometry", Op::ObjectGeometry},
    {"objecttemplate.collisionmesh", Op::ObjectCollision},
    {"objecttemplate.setcollisionmesh", Op::ObjectCollision},
};

// SameNameToGame(word, lower) for a name in lower case, in place: every
// line's first word is compared with a few such names.
inline bool IsName(std::string_view word, std::string_view lower) {
  if (word.size() != lower.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c) != lower[i]) return false;
  }
  return true;
}

// Appends the words of a line after its first (as CommandWords splits
// them: at spaces and tabs, a word in double quotes kept whole without
// them) to the kept text.
void AppendCommandWords(std::string_view line, KeptFile& kept) {
  size_t i = 0;
  bool first = true;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    size_t begin = i;
    size_t end = i;
    if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      begin = i + 1;
      end = close == std::string_view::npos ? line.size() : close;
      i = close == std::string_view::npos ? line.size() : close + 1;
    } else {
      while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
      i = end;
    }
    if (!first) {
      kept.text.append(line.substr(begin, end - begin));
      kept.wordEnds.push_back(kept.text.size());
    }
    first = false;
  }
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The command a line's first word names (ASCII case ignored), or nullopt.
std::optional<Op> OpOf(std::string_view word) {
  for (const auto& [name, op] : kCommands) {
    if (IsName(word, name)) return op;
  }
  return std::nullopt;
}

// Where "v_arg" (any case) begins in word at or after from, or npos.
size_t FindArgument(std::string_view word, size_t from) {
  static constexpr std::string_view kMark = "v_arg";
  for (size_t i = from; i + kMark.size() <= word.size(); ++i) {
    if ((word[i] | 0x20) == 'v' && IsName(word.substr(i, kMark.size()), kMark)) return i;
  }
  return std::string_view::npos;
}

}  // namespace

void LineReader::Feed(std::string_view bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    if (afterCr_ && bytes[at] == '\n') ++at;  // the second half of "\r\n"
    afterCr_ = false;
    // (A plain loop: find_first_of calls memchr once per byte.)
    size_t end = at;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    const std::string_view piece = bytes.substr(at, end - at);
    if (end == bytes.size()) {
      if (line_.size() < kTemplateLineLimit) line_.append(piece.substr(0, kTemplateLineLimit - line_.size()));
      return;
    }
    afterCr_ = bytes[end] == '\r';
    // A line within the piece is read where it is.
    if (line_.empty()) {
      EndLine(piece.substr(0, kTemplateLineLimit));
    } else {
      if (line_.size() < kTemplateLineLimit) line_.append(piece.substr(0, kTemplateLineLimit - line_.size()));
      EndLine(line_);
      line_.clear();
    }
    at = end + 1;
  }
}

void LineReader::Finish() {
  if (!line_.empty()) EndLine(line_);
}

void LineReader::EndLine(std::string_view text) {
  if (number_ < INT32_MAX) ++number_;
  Parse(text);
}

// Most lines are commands passed over: their first word is compared in
// place, and only a kept command's line is split into words.
void LineReader::Parse(const std::string_view text) {
  size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  if (start == text.size()) return;
  size_t end = start;
  while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
  // A first word in quotes is no command of these.
  const std::string_view command = text[start] == '"' ? std::string_view() : text.substr(start, end - start);
  if (inRem_) {
    if (IsName(command, "endrem")) inRem_ = false;
    return;
  }
  if (IsName(command, "rem")) return;
  if (IsName(command, "beginrem")) {
    inRem_ = true;
    return;
  }
  if (IsName(command, "if")) {
    ++ifDepth_;
    return;
  }
  if (IsName(command, "endif")) {
    if (ifDepth_ > 0) --ifDepth_;
    return;
  }
  const std::optional<Op> op = OpOf(command);
  if (!op) return;
  const size_t first = kept_.wordEnds.size();
  if (IsAscii(text) || IsValidUtf8(text)) {
    AppendCommandWords(text, kept_);
  } else {
    AppendCommandWords(AnsiToStr(reinterpret_cast<const uint8_t*>(text.data()), text.size()), kept_);
  }
  bool hasArgument = false;
  for (size_t i = first; i < kept_.wordEnds.size() && !hasArgument; ++i) {
    hasArgument = FindArgument(kept_.Word(i), 0) != std::string_view::npos;
  }
  kept_.commands.push_back(
      {*op, number_, ifDepth_ > 0, hasArgument, first, static_cast<uint32_t>(kept_.wordEnds.size() - first)});
}

std::string Substitute(std::string_view word, std::span<const std::string> args) {
  std::string out;
  size_t at = 0;
  while (at < word.size()) {
    const size_t found = FindArgument(word, at);
    if (found == std::string_view::npos) break;
    const size_t hit = found - at;
    size_t digits = at + hit + 5;
    size_t end = digits;
    while (end < word.size() && word[end] >= '0' && word[end] <= '9') ++end;
    out += word.substr(at, hit);
    if (out.size() >= kTemplateLineLimit) break;
    if (end == digits) {
      out += word.substr(at + hit, 5);
      at = end;
      continue;
    }
    size_t n = 0;
    const auto res = std::from_chars(word.data() + digits, word.data() + end, n);
    if (res.ec == std::errc() && n >= 1 && n <= args.size()) out += args[n - 1];
    at = end;
  }
  out += word.substr(std::min(at, word.size()));
  if (out.size() > kTemplateLineLimit) out.resize(kTemplateLineLimit);
  return out;
}

std::optional<int64_t> WholeNumber(std::string_view word) {
  int64_t value = 0;
  const auto res = std::from_chars(word.data(), word.data() + word.size(), value);
  if (res.ec != std::errc() || res.ptr != word.data() + word.size()) return std::nullopt;
  return value;
}

std::optional<double> RealNumber(const std::string& word) {
  if (word.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(word.c_str(), &end);
  if (end != word.c_str() + word.size()) return std::nullopt;
  return value;
}

}  // namespace vellmark::template_lines
