#include "analysis/mesh_checks.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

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

void Add(MeshFindings& out, const Finding& finding) {
  AddError(out.error, FindingMessage(finding));
  out.findings.push_back(finding);
}

// Points a finding at a LOD's material record, where its polycount and
// materials were read, when the loader noted where that is (a record read
// in full is never empty: it holds matnum at least).
void PointAt(Finding& finding, const Lod& lod) {
  if (lod.matRecordOffset < 0 || lod.matRecordLength <= 0) return;
  finding.regionOffset = lod.matRecordOffset;
  finding.regionLength = lod.matRecordLength;
}

}  // namespace

MeshFindings CheckMesh(const MeshState& mesh, bool fastMode) {
  MeshFindings out;
  if (!fastMode) {
    const int32_t nans = CountNaNs(mesh);
    if (nans > 0) {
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
      Add(out, f);
    }
  }

  int32_t previous = 0;
  for (size_t i = 0; i < mesh.geoms.size(); ++i) {
    const Geom& geom = mesh.geoms[i];
    for (size_t j = 0; j < geom.lods.size(); ++j) {
      const Lod& lod = geom.lods[j];
      const int32_t p = lod.polycount;
      const int64_t m = static_cast<int64_t>(lod.mats.size());
      Finding f;
      f.geom = static_cast<int32_t>(i);
      f.lod = static_cast<int32_t>(j);
      f.polycount = p;
      PointAt(f, lod);
      if (j > 0 && p >= previous) {
        Finding order = f;
        order.check = p == previous ? Check::Duplicate : Check::Mixup;
        order.previousPolycount = previous;
        Add(out, order);
      }
      previous = p;
      if (m > MaterialsAllowed(p)) {
        Finding calls = f;
        calls.check = Check::DrawCalls;
        calls.materials = m;
        calls.materialsAllowed = MaterialsAllowed(p);
        Add(out, calls);
      }
      for (const Mat& mat : lod.mats) {
        out.u2 += '[';
        AppendDecimal(out.u2, mat.matu2);
        out.u2 += ',';
        AppendDecimal(out.u2, mat.matu3);
        out.u2 += ']';
      }
    }
    const int64_t lodnum = static_cast<int64_t>(geom.lods.size());
    if (lodnum > 1) {
      const int64_t first = geom.lods.front().polycount;
      const int64_t last = geom.lods.back().polycount;
      if (first >= 200 && first < last * lodnum) {
        Finding f;
        f.check = Check::Polycount;
        f.geom = static_cast<int32_t>(i);
        f.lod = static_cast<int32_t>(lodnum - 1);
        f.polycount = last;
        f.firstPolycount = first;
        f.lodCount = lodnum;
        PointAt(f, geom.lods.back());
        Add(out, f);
      }
    }
  }
  return out;
}

}  // namespace vellmark
