/*
 * Turns checks and findings into text by looking up the check's row in the check table, which
 * holds the names and wording functions; separately, fills {key} placeholders in a text from a
 * list of thresholds.
 */
#include "analysis/findings.h"

#include <algorithm>

#include "analysis/check_table.h"

namespace vellmark {

std::string_view CheckName(Check check) { return RowOf(check).name; }

std::optional<Check> CheckFromName(std::string_view name) {
  for (const CheckRow& row : kCheckTable) {
    if (row.name == name) return row.check;
  }
  return std::nullopt;
}

std::string FindingMessage(const Finding& f) {
  const CheckRow& row = RowOf(f.check);
  return row.message(row.name, f);
}

std::string FindingSentence(const Finding& f) { return RowOf(f.check).sentence(f); }

// With key "n" valued 300, "below {n} polygons" becomes "below 300 polygons"; if a key is listed
// twice, the first entry wins.
std::string ExpandThresholds(std::string_view text, std::span<const Threshold> thresholds) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const size_t open = text.find('{', at);
    const size_t close = open == std::string_view::npos ? open : text.find('}', open);
    // Without a '{', close is npos too, so this one test also ends the loop there; the tail, an
    // unclosed '{' included, is copied after it.
    if (close == std::string_view::npos) break;
    const std::string_view key = text.substr(open + 1, close - open - 1);
    out += text.substr(at, open - at);
    bool known = false;
    for (const Threshold& t : thresholds) {
      if (t.key != key) continue;
      out += Decimal(t.value);
      known = true;
      break;
    }
    if (!known) out += text.substr(open, close - open + 1);  // not a threshold: kept as written
    at = close + 1;
  }
  out += text.substr(std::min(at, text.size()));
  return out;
}

}  // namespace vellmark
