#include "report/finding_json.h"

#include <string_view>

#include "report/json_text.h"
#include "util/text.h"

namespace vellmark {

namespace {

void Member(std::string& out, std::string_view key, int64_t value) {
  out += ",\"";
  out += key;
  out += "\":";
  out += Decimal(value);
}

// A number that is -1 when not known.
void MemberOrNull(std::string& out, std::string_view key, int64_t value) {
  out += ",\"";
  out += key;
  out += "\":";
  out += value < 0 ? std::string("null") : Decimal(value);
}

}  // namespace

void AppendFindingNumbers(std::string& out, const Finding& f) {
  if (f.check == Check::NaN) {
    Member(out, "nan_count", f.nanCount);
    MemberOrNull(out, "first_nan_offset", f.firstNanOffset);
    return;
  }
  Member(out, "geom", f.geom);
  Member(out, "lod", f.lod);
  switch (f.check) {
    case Check::Duplicate:
    case Check::Mixup:
      Member(out, "polycount", f.polycount);
      Member(out, "previous_polycount", f.previousPolycount);
      break;
    case Check::DrawCalls:
      Member(out, "polycount", f.polycount);
      Member(out, "materials", f.materials);
      Member(out, "materials_allowed", f.materialsAllowed);
      break;
    case Check::Polycount:
      Member(out, "lod0_polycount", f.firstPolycount);
      Member(out, "polycount", f.polycount);
      Member(out, "lod_count", f.lodCount);
      break;
    case Check::NaN:
      break;
  }
  MemberOrNull(out, "record_offset", f.regionOffset);
  MemberOrNull(out, "record_length", f.regionOffset < 0 ? -1 : f.regionLength);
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
