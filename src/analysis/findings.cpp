#include "analysis/findings.h"

#include "util/text.h"

namespace vellmark {

namespace {

// "1 polygon", "54 polygons".
std::string Count(int64_t n, std::string_view one, std::string_view many) {
  return Decimal(n) + " " + std::string(n == 1 ? one : many);
}

std::string Where(const Finding& f) {
  return "GEOM" + Decimal(f.geom) + " LOD" + Decimal(f.lod);
}

}  // namespace

std::string_view CheckName(Check check) {
  switch (check) {
    case Check::NaN: return "nan";
    case Check::Duplicate: return "duplicate";
    case Check::Mixup: return "mixup";
    case Check::DrawCalls: return "drawcalls";
    case Check::Polycount: return "polycount";
  }
  return "";
}

std::optional<Check> CheckFromName(std::string_view name) {
  for (const Check check : kAllChecks) {
    if (CheckName(check) == name) return check;
  }
  return std::nullopt;
}

std::string FindingMessage(const Finding& f) {
  switch (f.check) {
    case Check::NaN: return "NaNs (" + Decimal(f.nanCount) + ")";
    case Check::Duplicate: return "duplicate: " + Where(f);
    case Check::Mixup: return "mixup: " + Where(f);
    case Check::DrawCalls: return "drawcalls: " + Where(f);
    case Check::Polycount: return "polycount: " + Where(f);
  }
  return "";
}

std::string FindingSentence(const Finding& f) {
  const std::string lod = "LOD " + Decimal(f.lod);
  const std::string previous = "LOD " + Decimal(f.lod - 1);
  switch (f.check) {
    case Check::NaN: {
      std::string s = f.nanCount == 1 ? std::string("1 vertex float is NaN")
                                      : Decimal(f.nanCount) + " vertex floats are NaN";
      if (f.firstNanOffset >= 0) {
        s += f.nanCount == 1 ? ", at byte offset " : "; the first is at byte offset ";
        s += Decimal(f.firstNanOffset);
      }
      return s;
    }
    case Check::Duplicate:
      return lod + " has " + Count(f.polycount, "polygon", "polygons") + ", as many as " + previous +
             "; each LOD must have fewer polygons than the one before";
    case Check::Mixup:
      return lod + " has " + Count(f.polycount, "polygon", "polygons") + ", more than the " +
             Decimal(f.previousPolycount) + " of " + previous +
             "; each LOD must have fewer polygons than the one before";
    case Check::DrawCalls: {
      std::string s = lod + " has " + Count(f.materials, "material", "materials") + " for " +
                      Count(f.polycount, "polygon", "polygons") + "; at most " + Decimal(f.materialsAllowed) +
                      " are allowed ";
      if (f.materialsAllowed <= 2) s += "below 300 polygons";
      else if (f.materialsAllowed <= 4) s += "below 1000 polygons";
      else s += "at any polygon count";
      return s;
    }
    case Check::Polycount: {
      // The rule flags LOD0 / lods < last: the last LOD may keep at most
      // LOD0 / lods polygons, rounded down.
      const int64_t most = f.lodCount > 0 ? f.firstPolycount / f.lodCount : f.firstPolycount;
      return "The last LOD, " + lod + ", keeps " + Decimal(f.polycount) + " of the " +
             Count(f.firstPolycount, "polygon", "polygons") + " of LOD 0; with " + Decimal(f.lodCount) +
             " LODs it may keep at most " + Decimal(most);
    }
  }
  return "";
}

}  // namespace vellmark
