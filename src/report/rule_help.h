#pragma once
// What each rule means, in words: a check's row of the check table, or the
// rule for files that cannot be read. The SARIF rules, vellmark-scan
// --explain and the README's section for each check all say these texts.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/check_table.h"

namespace vellmark {

// The SARIF level of a check's findings, and of a file that cannot be read.
inline constexpr std::string_view kFindingLevel = "warning";
inline constexpr std::string_view kUnreadableLevel = "error";

struct RuleHelp {
  std::string_view id;     // "nan", ..., "texture-size", "unreadable"
  std::string_view name;   // in the style SARIF viewers show: "TooManyDrawCalls"
  std::string_view level;  // kFindingLevel or kUnreadableLevel
  bool fastMode = true;    // whether Fast Mode runs it
  std::string_view brief;  // what was found, one sentence
  std::string full;        // what it means in the game, thresholds filled in
  std::string help;        // what to change, thresholds filled in
  std::vector<Threshold> thresholds;  // with the values in force
};

// The rule of a check, with the thresholds in force filled in: those a mod
// may set from thresholds, the others as the rule has them.
RuleHelp RuleHelpOf(const CheckRow& row, const CheckThresholds& thresholds = {});
const RuleHelp& UnreadableRuleHelp();

// Every check in the table's order, then the rule for unreadable files.
std::vector<RuleHelp> AllRuleHelp();
// The rule of this id, in any case, with the thresholds in force; nullopt
// when there is none.
std::optional<RuleHelp> FindRuleHelp(std::string_view id, const CheckThresholds& thresholds = {});
// The ids AllRuleHelp gives, as a sentence lists them: "nan, ..., or unreadable".
std::string RuleIdList();

// "What to change: " and the help text, its first word in lower case
// unless it is an abbreviation ("export the mesh again...").
std::string WhatToChange(std::string_view help);

// The rule in plain text: what it means, what to change and the
// thresholds with their values, paragraphs apart; lines are not wrapped.
// A threshold's note (notes runs beside rule.thresholds; an empty one is
// none) follows its value: "  few-polygons = 150 (vellmark.toml:4; default
// 300)".
std::string RuleHelpText(const RuleHelp& rule, std::span<const std::string> notes = {});
// The same in Markdown, the thresholds as a table.
std::string RuleHelpMarkdown(const RuleHelp& rule);

// vellmark-scan --explain ID: a head line with the id, name, level and
// modes, then RuleHelpText, wrapped at width columns.
std::string ExplainRule(const RuleHelp& rule, size_t width = 79, std::span<const std::string> notes = {});
// vellmark-scan --explain: one line per rule (id, level, modes, brief).
std::string ExplainRuleList(const std::vector<RuleHelp>& all = AllRuleHelp());

// Text broken into lines of at most width columns at spaces (a word longer
// than a line keeps its own line), each line after the first indented by
// indent spaces; the text's own line breaks are kept.
std::string WrapText(std::string_view text, size_t width, size_t indent = 0);

}  // namespace vellmark
