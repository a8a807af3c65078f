#include "analysis/mesh_checks.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "analysis/check_table.h"
#include "util/text.h"

namespace vellmark {

namespace {

void AppendDecimal(std::string& text, int16_t value) {
  char digits[8];
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, r.ptr);
}

}  // namespace

void AddError(std::string& issues, std::string_view message) {
  if (!issues.empty()) issues += '/';
  issues += message;
}

int32_t CountNaNs(const MeshState& mesh) {
  const size_t count =
      layout::VertexFloatsChecked(mesh.vertformat, mesh.vertstride, mesh.vertnum, mesh.vertdata.size());
  // IsNaN compares bit patterns as integers: the loop vectorises and no
  // float comparison can reinterpret the NaN.
  const float* data = mesh.vertdata.data();
  int32_t nans = 0;
  for (size_t i = 0; i < count; ++i) {
    nans += IsNaN(data[i]);
  }
  return nans;
}

int64_t FirstNaNIndex(const MeshState& mesh) {
  const auto it = std::find_if(mesh.vertdata.begin(), mesh.vertdata.end(), [](float v) { return IsNaN(v); });
  return it == mesh.vertdata.end() ? -1 : static_cast<int64_t>(it - mesh.vertdata.begin());
}

namespace {

// Points a finding at a LOD's material record, where its polycount and
// materials were read, when the loader noted where that is (a record read
// in full is never empty: it holds matnum at least).
void PointAt(Finding& finding, const Lod& lod) {
  if (lod.matRecordOffset < 0 || lod.matRecordLength <= 0) return;
  finding.regionOffset = lod.matRecordOffset;
  finding.regionLength = lod.matRecordLength;
}

// A finding of the check about LOD j of geom i.
Finding AtLod(Check check, size_t i, size_t j, const Lod& lod) {
  Finding f;
  f.check = check;
  f.geom = static_cast<int32_t>(i);
  f.lod = static_cast<int32_t>(j);
  f.polycount = lod.polycount;
  PointAt(f, lod);
  return f;
}

// Calls visit(i, j, lod, previous) for every LOD after a geom's first, with
// the polycount of the LOD before it.
template <class Visit>
void EachLaterLod(const MeshState& mesh, Visit visit) {
  for (size_t i = 0; i < mesh.geoms.size(); ++i) {
    const std::vector<Lod>& lods = mesh.geoms[i].lods;
    for (size_t j = 1; j < lods.size(); ++j) visit(i, j, lods[j], lods[j - 1].polycount);
  }
}

}  // namespace

void CheckNaNs(const MeshState& mesh, std::vector<Finding>& out) {
  const int32_t nans = CountNaNs(mesh);
  if (nans == 0) return;
  Finding f;
  f.check = Check::NaN;
  f.nanCount = nans;
  // The counted floats lie within those held, so the first one held is
  // the first one counted. An offset of 0 is the header's: not known.
  const int64_t first = FirstNaNIndex(mesh);
  if (mesh.vertdataOffset > 0 && first >= 0) {
    f.firstNanOffset = mesh.vertdataOffset + 4 * first;
    f.regionOffset = f.firstNanOffset;
    f.regionLength = 4;
  }
  out.push_back(f);
}

void CheckDuplicates(const MeshState& mesh, std::vector<Finding>& out) {
  EachLaterLod(mesh, [&](size_t i, size_t j, const Lod& lod, int32_t previous) {
    if (lod.polycount != previous) return;
    Finding f = AtLod(Check::Duplicate, i, j, lod);
    f.previousPolycount = previous;
    out.push_back(f);
  });
}

void CheckMixups(const MeshState& mesh, std::vector<Finding>& out) {
  EachLaterLod(mesh, [&](size_t i, size_t j, const Lod& lod, int32_t previous) {
    if (lod.polycount <= previous) return;
    Finding f = AtLod(Check::Mixup, i, j, lod);
    f.previousPolycount = previous;
    out.push_back(f);
  });
}

void CheckDrawCalls(const MeshState& mesh, std::vector<Finding>& out) {
  for (size_t i = 0; i < mesh.geoms.size(); ++i) {
    const std::vector<Lod>& lods = mesh.geoms[i].lods;
    for (size_t j = 0; j < lods.size(); ++j) {
      const int64_t materials = static_cast<int64_t>(lods[j].mats.size());
      const int64_t allowed = MaterialsAllowed(lods[j].polycount);
      if (materials <= allowed) continue;
      Finding f = AtLod(Check::DrawCalls, i, j, lods[j]);
      f.materials = materials;
      f.materialsAllowed = allowed;
      out.push_back(f);
    }
  }
}

void CheckReduction(const MeshState& mesh, std::vector<Finding>& out) {
  // The last LOD may keep at most LOD 0's polycount divided by the number
  // of LODs: first / lodnum < last, compared as first < last * lodnum.
  for (size_t i = 0; i < mesh.geoms.size(); ++i) {
    const std::vector<Lod>& lods = mesh.geoms[i].lods;
    const int64_t lodnum = static_cast<int64_t>(lods.size());
    if (lodnum < 2) continue;
    const int64_t first = lods.front().polycount;
    const int64_t last = lods.back().polycount;
    if (first < rules::kReductionFromPolygons || first >= last * lodnum) continue;
    Finding f = AtLod(Check::Polycount, i, lods.size() - 1, lods.back());
    f.firstPolycount = first;
    f.lodCount = lodnum;
    out.push_back(f);
  }
}

MeshFindings CheckMesh(const MeshState& mesh, bool fastMode) {
  MeshFindings out;
  for (const CheckRow& row : kCheckTable) {
    if (fastMode && !row.fastMode) continue;
    row.run(mesh, out.findings);
  }
  // Part by part, and by the table's order at the same part; a finding of
  // no part (geom -1) first.
  std::stable_sort(out.findings.begin(), out.findings.end(), [](const Finding& a, const Finding& b) {
    if (a.geom != b.geom) return a.geom < b.geom;
    if (a.lod != b.lod) return a.lod < b.lod;
    return a.check < b.check;
  });
  for (const Finding& f : out.findings) AddError(out.error, FindingMessage(f));
  for (const Geom& geom : mesh.geoms) {
    for (const Lod& lod : geom.lods) {
      for (const Mat& mat : lod.mats) {
        out.u2 += '[';
        AppendDecimal(out.u2, mat.matu2);
        out.u2 += ',';
        AppendDecimal(out.u2, mat.matu3);
        out.u2 += ']';
      }
    }
  }
  return out;
}

}  // namespace vellmark
