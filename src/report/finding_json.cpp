/*
 * Writes one finding as JSON text at the end of the caller's string, taking keys and values from
 * the field list of its check's row, so a field added to that row comes out here too.
 */
#include "report/finding_json.h"

#include <string_view>

#include "analysis/check_table.h"
#include "report/json_text.h"
#include "util/text.h"

namespace vellmark {

void AppendFindingNumbers(std::string& out, const Finding& f) {
  for (const FindingField& field : RowOf(f.check).fields) {
    out += ",\"";
    out += field.key;
    out += "\":";
    // A field with a text getter is written as a JSON string, and its number getter is not called.
    if (field.text != nullptr) {
      AppendJsonString(out, field.text(f));
      continue;
    }
    const int64_t value = field.number(f);
    if (field.flag) out += value != 0 ? "true" : "false";
    else out += field.nullable && value < 0 ? std::string("null") : Decimal(value);
  }
}

void AppendFindingJson(std::string& out, const Finding& f, const BaselineState* baseline) {
  out += "{\"check\":\"";
  out += CheckName(f.check);
  out += '"';
  AppendFindingNumbers(out, f);
  out += ",\"message\":";
  AppendJsonString(out, FindingMessage(f));
  out += ",\"sentence\":";
  AppendJsonString(out, FindingSentence(f));
  if (baseline != nullptr) {
    out += ",\"baseline\":\"";
    out += BaselineStateName(*baseline);
    out += '"';
  }
  out += '}';
}

}  // namespace vellmark
