// The loader target: one input loaded two ways that must agree.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analysis/block_checks.h"
#include "analysis/mesh_checks.h"
#include "analysis/texture_memory.h"
#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "memory_file_system.h"
#include "mesh/mesh_loader.h"
#include "support/mesh_writer.h"

namespace vellmark::fuzz {
namespace {

using testing::MeshKind;

// The flag byte's two-bit field is the index, so four entries cover every value it can take. The
// last two names differ only in the case of the extension.
constexpr const char* kPaths[] = {"mod\\a.staticmesh", "mod\\a.bundledmesh", "mod\\a.skinnedmesh",
                                  "mod\\a.SkinnedMesh"};
constexpr size_t kBufferSizes[] = {16, 100, 4096, 65536};

// A model that held another mesh and was reset, as the scan's model is
// between files.
const MeshState& Stale() {
  // Built once, on the first call, and copied for each load that needs it. The fields are filled
  // with values unlike a fresh model's, so anything that neither ResetMesh nor the next load
  // overwrites can show up as a difference from the model loaded fresh.
  static const MeshState stale = [] {
    MeshState m = testing::MakeMesh(4, {{testing::LodOf(900, 3), testing::LodOf(300)}, {testing::LodOf(7)}}, 12, 36);
    m.geoms[0].lods[0].mats[0].maps = {"textures\\a.dds", "textures\\stale.dds"};
    m.geoms[0].lods[0].nodes.assign(3, Matrix{});
    m.geoms[0].lods[0].rigs.assign(2, Rig{5, std::vector<Bone>(5)});
    m.geoms[0].lods[0].lodvec3.fill(0x5A);
    m.geoms[0].lods[0].mats[1].matvec1.fill(0xA5);
    m.geoms[0].lods[0].mats[1].alphamode = 3;
    m.vertdata.assign(400, std::nanf(""));
    m.indexdata.assign(99, 7);
    m.u1 = 9;
    m.u2 = 77;
    m.kind = MeshKind::Skinned;
    ResetMesh(m);
    return m;
  }();
  return stale;
}

MeshKind KindOf(const MeshState& m) { return m.kind; }

// Everything the writer serialises, minus the two large blocks, whose
// counts and contents are compared on their own.
std::vector<uint8_t> Shape(MeshState m) {
  // The model is a copy taken by value, so the caller's blocks stay whole for the checks that
  // follow.
  m.vertnum = m.vertstride = 0;
  m.vertdata.clear();
  m.indexnum = 0;
  m.indexdata.clear();
  return testing::WriteMesh(m, KindOf(m));
}

bool IsZero(const Vec3& v) {
  for (uint8_t b : v) if (b != 0) return false;
  return true;
}

// The model's invariants after a load that succeeded.
void CheckLoaded(const MeshState& m, bool fast) {
  FUZZ_CHECK(m.MeshLoaded);
  FUZZ_CHECK(m.geoms.size() == static_cast<size_t>(m.geomnum));
  FUZZ_CHECK(m.vertattribs.size() == static_cast<size_t>(m.vertattribnum));
  if (!fast) {
    FUZZ_CHECK(m.vertformat != 0);
    // The count is rounded after the subtraction, and in the default rounding mode ties go to the
    // even number, so the order matters. With a stride of 30 and a vertformat of 4, one vertex
    // gives 7.5 - 1 = 6.5, rounded to 6, so 7 floats; three give 21.5, rounded to 22, so 23. No
    // vertices give -1, so an empty block.
    const double r = std::nearbyint(static_cast<double>(m.vertstride) / m.vertformat * m.vertnum - 1);
    FUZZ_CHECK(m.vertdata.size() == static_cast<size_t>(static_cast<int64_t>(r) + 1));
    FUZZ_CHECK(m.indexdata.size() == static_cast<size_t>(m.indexnum));
  }
  for (const Geom& g : m.geoms) {
    FUZZ_CHECK(g.lods.size() == static_cast<size_t>(g.lodnum));
    for (const Lod& lod : g.lods) {
      FUZZ_CHECK(lod.mats.size() == static_cast<size_t>(lod.matnum));
      // Stale() fills this vector with 0x5A, so a remnant in a version that must have it zero is
      // caught here.
      if (m.head.version > 6) FUZZ_CHECK(IsZero(lod.lodvec3));
      if ((m.kind == MeshKind::Skinned)) {
        FUZZ_CHECK(lod.nodenum == 0 && lod.nodes.empty());
        FUZZ_CHECK(lod.rigs.size() == static_cast<size_t>(std::max(lod.rignum, 0)));
        for (const Rig& rig : lod.rigs) {
          FUZZ_CHECK(rig.bones.size() == static_cast<size_t>(std::max(rig.bonenum, 0)));
        }
      } else {
        FUZZ_CHECK(lod.rignum == 0 && lod.rigs.empty());
        // A bundled mesh may state a node count but holds no matrices. For the others a negative
        // count means an empty list; without the max, -1 would turn into a huge size_t.
        const size_t nodes = (m.kind == MeshKind::Bundled) ? 0 : static_cast<size_t>(std::max(lod.nodenum, 0));
        FUZZ_CHECK(lod.nodes.size() == nodes);
      }
      double polycount = 0;
      for (const Mat& mat : lod.mats) {
        FUZZ_CHECK(mat.maps.size() == static_cast<size_t>(mat.mapnum));
        if ((m.kind == MeshKind::Skinned)) FUZZ_CHECK(mat.alphamode == 0);
        if ((m.kind == MeshKind::Skinned) || m.head.version != 11) FUZZ_CHECK(IsZero(mat.matvec1) && IsZero(mat.matvec2));
        // Rounds after each material, not once at the end, and the two can differ: index counts of
        // 4 and 4 give 1, then 1.33 + 1 rounded to 2, while 8 / 3 would round to 3. The results
        // are whole numbers, so they can be compared exactly.
        polycount = std::nearbyint(mat.inum / 3.0 + polycount);
      }
      FUZZ_CHECK(lod.polycount == polycount);
    }
  }
}

}  // namespace

void FuzzLoader(std::span<const uint8_t> data) {
  // Without a flag byte there is nothing to choose by. A lone flag byte does go on, as a mesh file
  // of no bytes.
  if (data.empty()) return;
  const uint8_t flags = data[0];
  // For example, 0x15 is binary 10101: bit 0 gives Fast Mode, bits 1-2 give 2 (skinnedmesh) and
  // bits 3-4 give 2 (4096 bytes). The top three bits are ignored.
  const bool fast = (flags & 1) != 0;
  const std::string path = kPaths[(flags >> 1) & 3];
  const size_t bufferSize = kBufferSizes[(flags >> 3) & 3];
  const std::span<const uint8_t> bytes = data.subspan(1);

  MeshState a;
  MemorySource memory(bytes);
  const LoadResult ra = LoadMeshFromSource(memory, path, a, LoadOptions{fast, nullptr});

  MeshState b = Stale();
  MemoryInputFile file(bytes);
  FileSource buffered(file, bufferSize);
  std::string last, beforeLast;
  // Keeps only the last two trace lines, copied into strings; the checks below look at how the
  // trace ends.
  const LogLine sink = [&](std::string_view line) {
    beforeLast = std::move(last);
    last = line;
  };
  const LoadResult rb = LoadMeshFromSource(buffered, path, b, LoadOptions{fast, &sink});

  FUZZ_CHECK(ra.ok == rb.ok);
  FUZZ_CHECK(ra.headerRead == rb.headerRead);
  FUZZ_CHECK(ra.description == rb.description);
  FUZZ_CHECK(a.MeshLoaded == ra.ok && b.MeshLoaded == rb.ok);
  // A rejected mesh must name its path at the end of the description and close the trace with the
  // error and file size lines. The invariants below hold only for loaded meshes, so the run stops
  // here.
  if (!ra.ok) {
    FUZZ_CHECK(!ra.description.empty() && ra.description.ends_with(path));
    FUZZ_CHECK(beforeLast.starts_with(">>> error at ") && last.starts_with(">>> filesize "));
    return;
  }
  FUZZ_CHECK(ra.description.empty());
  FUZZ_CHECK(beforeLast.starts_with("file size is ") && last.empty());

  CheckLoaded(a, fast);
  CheckLoaded(b, fast);
  FUZZ_CHECK(a.head.version == b.head.version && a.u1 == b.u1 && a.u2 == b.u2);
  FUZZ_CHECK(a.vertformat == b.vertformat && a.vertstride == b.vertstride && a.vertnum == b.vertnum);
  FUZZ_CHECK(a.indexnum == b.indexnum);
  FUZZ_CHECK(a.kind == b.kind);
  if (!fast) FUZZ_CHECK(a.vertdata.size() == b.vertdata.size() && a.indexdata == b.indexdata);
  // Compared as bytes because a NaN never equals itself, so == on the floats would fail for two
  // identical blocks. The empty case is left out because data() may then be null, which memcmp
  // does not allow.
  if (!fast && !a.vertdata.empty()) {
    FUZZ_CHECK(std::memcmp(a.vertdata.data(), b.vertdata.data(), a.vertdata.size() * 4) == 0);
  }
  FUZZ_CHECK(Shape(a) == Shape(b));
  // b is indexed by the sizes of a, which relies on the shapes having compared equal just above.
  for (size_t g = 0; g < a.geoms.size(); ++g) {
    for (size_t l = 0; l < a.geoms[g].lods.size(); ++l) {
      FUZZ_CHECK(a.geoms[g].lods[l].polycount == b.geoms[g].lods[l].polycount);
    }
  }

  const MeshFindings fa = CheckMesh(a, fast);
  const MeshFindings fb = CheckMesh(b, fast);
  FUZZ_CHECK(fa.error == fb.error && fa.u2 == fb.u2);

  // The blocks streamed through the checks, as a scan loads them, give the
  // same findings as the blocks held whole.
  MeshState c = Stale();
  BlockChecks blocks;
  MemorySource again(bytes);
  // The load itself runs inside the check, as FUZZ_CHECK evaluates its condition in every build.
  // It must succeed, because the same bytes have already loaded in the same mode.
  FUZZ_CHECK(LoadMeshFromSource(again, path, c, LoadOptions{fast, nullptr, kDefaultRecordBudget, &blocks}).ok);
  // The vertex block is never held; the index block is kept for the index
  // check only when it is small enough.
  if (!fast) FUZZ_CHECK(c.vertdata.empty() && (c.indexdata.empty() || c.streamed.indexBlockKept));
  const MeshFindings fc = CheckMesh(c, fast);
  FUZZ_CHECK(fc.error == fa.error && fc.findings == fa.findings);

  MemoryFileSystem textures("/mod");
  textures.AddFile("/mod/textures/a.dds", std::vector<uint8_t>(100));
  textures.AddFile("/mod/Textures/B.DDS", std::vector<uint8_t>(200));
  // Lies outside the jail "/mod", so a map name such as "..\outside.dds" has a real file to reach
  // for, and asking for it would be recorded in Escapes().
  textures.AddFile("/outside.dds", std::vector<uint8_t>(999));
  TextureLookup lookup(textures, "/mod\\");
  const int64_t texMem = GetTexMem(a, lookup);
  FUZZ_CHECK(texMem >= 0);
  FUZZ_CHECK(textures.Escapes().empty());

  // Comes last because it empties the model used above. Afterwards the estimate must be -1, which
  // keeps "no mesh loaded" apart from a loaded mesh whose textures add up to 0.
  ResetMesh(a);
  FUZZ_CHECK(!a.MeshLoaded && a.u1 == 0 && a.u2 == 0);
  FUZZ_CHECK(GetTexMem(a, lookup) == -1);
}

}  // namespace vellmark::fuzz
