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

MeshFindings CheckMesh(const MeshState& mesh, bool fastMode) {
  MeshFindings out;
  if (!fastMode) {
    const int32_t nans = CountNaNs(mesh);
    if (nans > 0) AddError(out.error, "NaNs (" + Decimal(nans) + ")");
  }

  int32_t previous = 0;
  for (size_t i = 0; i < mesh.geoms.size(); ++i) {
    const Geom& geom = mesh.geoms[i];
    const std::string geomText = "GEOM" + Decimal(static_cast<int64_t>(i));
    for (size_t j = 0; j < geom.lods.size(); ++j) {
      const Lod& lod = geom.lods[j];
      const int32_t p = lod.polycount;
      const int64_t m = static_cast<int64_t>(lod.mats.size());
      // Most LODs have no finding: their place is only written out for one.
      auto where = [&] { return geomText + " LOD" + Decimal(static_cast<int64_t>(j)); };
      if (j > 0) {
        if (p == previous) AddError(out.error, "duplicate: " + where());
        else if (p > previous) AddError(out.error, "mixup: " + where());
      }
      previous = p;
      if (m > 6 || (p < 1000 && m > 4) || (p < 300 && m > 2)) {
        AddError(out.error, "drawcalls: " + where());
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
        AddError(out.error, "polycount: " + geomText + " LOD" + Decimal(lodnum - 1));
      }
    }
  }
  return out;
}

}  // namespace vellmark
