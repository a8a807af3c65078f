// The README's section for each rule says what vellmark-scan --explain and
// the SARIF rules say. A section is the part of README.md from a heading
// "### ... (`ID`)..." to the next heading; it must hold the rule's full text
// and then "What to change: " and its help text (first word in lower case),
// thresholds filled in. Line breaks and runs of spaces count as one space,
// and Markdown's backticks are ignored, so the README may wrap and mark up
// the texts as it likes and add more around them.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "analysis/check_table.h"
#include "report/rule_help.h"
#include "window/entry_copy.h"

namespace vellmark {
namespace {

std::string ReadReadme() {
  std::ifstream in(std::string(VELLMARK_SOURCE_DIR) + "/README.md", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs of white space as one space, without backticks.
std::string Normalised(std::string_view text) {
  std::string out;
  bool space = false;
  for (const char c : text) {
    if (c == '`') continue;
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// The section whose "### " heading names the id as "(`id`)": from the line
// after the heading to the next heading of any level.
std::optional<std::string> Section(const std::string& readme, std::string_view id) {
  const std::string mark = "(`" + std::string(id) + "`)";
  std::istringstream in(readme);
  std::optional<std::string> section;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("#")) {
      if (section) break;
      if (line.starts_with("### ") && line.find(mark) != std::string::npos) section.emplace();
      continue;
    }
    if (section) *section += line + "\n";
  }
  return section;
}

TEST(Readme, EachRuleSectionSaysWhatTheRuleTableSays) {
  const std::string readme = ReadReadme();
  ASSERT_FALSE(readme.empty());
  for (const RuleHelp& rule : AllRuleHelp()) {
    SCOPED_TRACE(std::string(rule.id));
    const std::optional<std::string> section = Section(readme, rule.id);
    ASSERT_TRUE(section) << "README.md has no heading \"### ... (`" << rule.id << "`)\"";
    const std::string body = Normalised(*section);
    const std::string full = Normalised(rule.full);
    const std::string change = Normalised(WhatToChange(rule.help));
    EXPECT_NE(body.find(full), std::string::npos) << "the README's section lacks the text:\n" << full;
    EXPECT_NE(body.find(change), std::string::npos) << "the README's section lacks the text:\n" << change;
  }
}

// The largest entry Open File copies is the one the README names.
TEST(Readme, NamesTheLimitOfOpenFilesCopy) {
  static_assert(kMaxEntryCopy % (int64_t{1} << 20) == 0, "the README names it in whole MiB");
  const std::string limit = std::to_string(kMaxEntryCopy >> 20) + " MiB";
  EXPECT_NE(Normalised(ReadReadme()).find("An entry larger than " + limit + " is not copied"), std::string::npos);
}

}  // namespace
}  // namespace vellmark

namespace vellmark {
namespace {

// The texts that ship beside the programs name every check.
TEST(ShippedTexts, TheWindowsReadmeAndTheChangelogNameEveryCheck) {
  const auto read = [](const std::string& path) {
    std::ifstream in(std::string(VELLMARK_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  const std::string windows = read("packaging/README-windows.txt.in");
  const std::string changelog = read("CHANGELOG.md");
  for (const Check check : kAllChecks) {
    const std::string name(CheckName(check));
    EXPECT_NE(windows.find(name), std::string::npos) << name << " in packaging/README-windows.txt.in";
    EXPECT_NE(changelog.find("`" + name + "`"), std::string::npos) << name << " in CHANGELOG.md";
  }
}

}  // namespace
}  // namespace vellmark
