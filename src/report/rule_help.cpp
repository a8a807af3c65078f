/*
 * Builds the explanation of each rule and lays it out as plain text, Markdown or wrapped terminal
 * output. RuleHelpOf fills a check table row's texts with the thresholds in force, and
 * UnreadableRuleHelp supplies the one rule that has no check behind it. AllRuleHelp and
 * FindRuleHelp hand these out, RuleHelpText and RuleHelpMarkdown render one, and ExplainRule wraps
 * the plain form. A rule's id, name, level and brief are views, so the text behind them has to
 * outlive the rule.
 */
#include "report/rule_help.h"

#include <algorithm>

#include "util/text.h"

namespace vellmark {

RuleHelp RuleHelpOf(const CheckRow& row, const CheckThresholds& thresholds) {
  // Both texts are expanded from the same list that the result carries, so the numbers in the
  // prose and in the threshold list agree. The expansions have to come before the return, which
  // moves inForce away.
  std::vector<Threshold> inForce = ThresholdsInForce(row.check, row.thresholds, thresholds);
  std::string full = ExpandThresholds(row.full, inForce);
  std::string help = ExpandThresholds(row.help, inForce);
  return {row.name,  row.ruleName,    kFindingLevel,   row.fastMode,
          row.brief, std::move(full), std::move(help), std::move(inForce)};
}

const RuleHelp& UnreadableRuleHelp() {
  // Built on the first call and shared by reference afterwards; C++ makes this initialization safe
  // between threads. The empty last member means no thresholds, which the renderers state in a
  // sentence of their own.
  static const RuleHelp rule{
      "unreadable",
      "UnreadableMesh",
      kUnreadableLevel,
      true,
      "The file cannot be read as a mesh of its kind.",
      "Reading stopped before the end of the mesh's layout: the file is cut short, a count or length in it is "
      "impossible, or it is not a mesh of the kind its extension says. The game cannot use such a file either, "
      "and may fail to load the mod or crash on it. An entry of an archive is also unreadable when its data does "
      "not match the CRC-32 the archive stores; Fast Mode checks that only for entries it reads to their end "
      "(a deflated entry always, a stored one only when none of its data was skipped).",
      "Export the mesh again, or copy it again if it was cut short on the way. The LoadError column (and "
      "LoadMesh: on stderr, the result's message in SARIF) says what failed and at which byte offset; "
      "vellmark-scan --trace FILE prints each part of the file with its offsets as it is read, and where it "
      "stopped.",
      {}};
  return rule;
}

std::vector<RuleHelp> AllRuleHelp() {
  std::vector<RuleHelp> all;
  all.reserve(kCheckCount + 1);
  // No thresholds are passed, so these texts are filled in from a default CheckThresholds, not
  // from a mod's settings.
  for (const CheckRow& row : kCheckTable) all.push_back(RuleHelpOf(row));
  all.push_back(UnreadableRuleHelp());
  return all;
}

std::optional<RuleHelp> FindRuleHelp(std::string_view id, const CheckThresholds& thresholds) {
  const std::string lower = LowerAscii(id);
  // This rule is not a Check, so its id is compared before the check names are tried.
  if (lower == UnreadableRuleHelp().id) return UnreadableRuleHelp();
  if (const std::optional<Check> check = CheckFromName(lower)) return RuleHelpOf(RowOf(*check), thresholds);
  return std::nullopt;
}

std::string RuleIdList() {
  const std::vector<RuleHelp> all = AllRuleHelp();
  std::string list;
  for (size_t i = 0; i < all.size(); ++i) {
    // The last id is joined with "or" and the ones before it with commas: three ids read "a, b or
    // c".
    if (i > 0) list += i + 1 == all.size() ? " or " : ", ";
    list += all[i].id;
  }
  return list;
}

std::string WhatToChange(std::string_view help) {
  std::string text = "What to change: " + std::string(help);
  // The offset of the help text's first letter, 16 after this prefix. For an empty help it equals
  // text.size(), but word is then false and nothing is written there.
  const size_t first = text.size() - help.size();
  // "Export" reads "export"; "DDS" stays as it is.
  const bool word = help.size() > 1 && help[1] >= 'a' && help[1] <= 'z';
  if (word && help[0] >= 'A' && help[0] <= 'Z') text[first] = static_cast<char>(help[0] - 'A' + 'a');
  return text;
}

namespace {

std::string ModesText(const RuleHelp& rule) { return rule.fastMode ? "full mode and Fast Mode" : "full mode only"; }

// Characters that mean something in Markdown, escaped so the text reads as written.
std::string MarkdownEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (std::string_view("\\`*_[]<>|#").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string RuleHelpText(const RuleHelp& rule, std::span<const std::string> notes) {
  std::string text = rule.full + "\n\n" + WhatToChange(rule.help) + "\n\n";
  if (rule.thresholds.empty()) {
    text += "Thresholds: none (the rule has no number to set).";
  } else {
    text += "Thresholds:";
    for (size_t i = 0; i < rule.thresholds.size(); ++i) {
      const Threshold& t = rule.thresholds[i];
      text += "\n  " + std::string(t.key) + " = " + Decimal(t.value);
      // notes may be shorter than the thresholds, and is empty by default, so its size is tested
      // before it is indexed.
      if (i < notes.size() && !notes[i].empty()) text += " (" + notes[i] + ")";
    }
  }
  return text;
}

std::string RuleHelpMarkdown(const RuleHelp& rule) {
  // WhatToChange is called for its lower-case first word; its plain prefix is cut off again,
  // because the label here is bold and its asterisks must not pass through the escaping.
  std::string text = MarkdownEscaped(rule.full) + "\n\n**What to change:** " +
                     MarkdownEscaped(WhatToChange(rule.help).substr(std::string_view("What to change: ").size())) +
                     "\n\n";
  if (rule.thresholds.empty()) {
    text += "**Thresholds:** none (the rule has no number to set).";
  } else {
    text += "| Threshold | Value |\n|---|---|";
    // The key stands in a code span, where Markdown shows a backslash as it is, so it is not
    // escaped.
    for (const Threshold& t : rule.thresholds) text += "\n| `" + std::string(t.key) + "` | " + Decimal(t.value) + " |";
  }
  return text;
}

// Fills each line of the text word by word, counting bytes, not characters. With width 5 and
// indent 2, "aa bb cc" gives "aa bb", since 2 + 1 + 2 is not above 5, and then "  cc". The indent
// goes on lines made by wrapping, not on those that begin after the text's own line breaks. Runs
// of spaces between words shrink to one.
std::string WrapText(std::string_view text, size_t width, size_t indent) {
  std::string out;
  size_t lineStart = 0;  // where the line being filled starts in out
  bool firstLine = true;
  size_t at = 0;
  // The test includes text.size(), so a text ending in a line break gets its last, empty line and
  // keeps that break.
  while (at <= text.size()) {
    const size_t newline = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, newline - at);
    // A line of its own: kept, its words wrapped.
    if (!firstLine) {
      out += '\n';
      lineStart = out.size();
    }
    size_t pos = 0;
    bool lineHasWord = false;
    // The text's own leading spaces (an indented line) are kept.
    while (pos < line.size() && line[pos] == ' ') out += line[pos++];
    while (pos < line.size()) {
      const size_t end = std::min(line.find(' ', pos), line.size());
      const std::string_view word = line.substr(pos, end - pos);
      if (!word.empty()) {
        // A break needs an earlier word on the line, so a first word wider than width does not
        // leave an empty line before it.
        if (lineHasWord && out.size() - lineStart + 1 + word.size() > width) {
          out += '\n';
          lineStart = out.size();
          out.append(indent, ' ');
        } else if (lineHasWord) {
          out += ' ';
        }
        out += word;
        lineHasWord = true;
      }
      pos = end + 1;
    }
    firstLine = false;
    if (newline == text.size()) break;
    at = newline + 1;
  }
  return out;
}

std::string ExplainRule(const RuleHelp& rule, size_t width, std::span<const std::string> notes) {
  std::string head = std::string(rule.id) + " (" + std::string(rule.name) + "): " + std::string(rule.brief);
  std::string text = WrapText(head, width) + "\n";
  text += WrapText("Level: " + std::string(rule.level) + "; runs in " + ModesText(rule) + ".", width) + "\n\n";
  text += WrapText(RuleHelpText(rule, notes), width) + "\n";
  return text;
}

std::string ExplainRuleList(const std::vector<RuleHelp>& all) {
  size_t idWidth = std::string_view("CHECK").size();
  for (const RuleHelp& rule : all) idWidth = std::max(idWidth, rule.id.size());
  // The count of spaces is unsigned: a text longer than w + 2 would wrap it round to a huge
  // number. So idWidth is measured over all ids first, while 7 is the length of "warning" and 10
  // that of "full, fast".
  const auto pad = [](std::string_view s, size_t w) { return std::string(s) + std::string(w - s.size() + 2, ' '); };
  std::string text = pad("CHECK", idWidth) + pad("LEVEL", 7) + pad("MODES", 10) + "WHAT IT FINDS\n";
  for (const RuleHelp& rule : all) {
    text += pad(rule.id, idWidth) + pad(rule.level, 7) + pad(rule.fastMode ? "full, fast" : "full", 10) +
            std::string(rule.brief) + "\n";
  }
  text += "\n" +
          WrapText("'vellmark-scan --explain CHECK' says what a check means in the game, what to change and its "
                   "thresholds.",
                   79) +
          "\n";
  return text;
}

}  // namespace vellmark
