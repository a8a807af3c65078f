// A record in memory (a geom, a map, a rig) takes up to eight times its
// bytes in the file, so counts that fit the bytes left can still ask for
// gigabytes. The loader holds the records to a budget and fails the file
// before sizing a list past it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mesh/mesh_loader.h"
#include "support/mesh_writer.h"

namespace vellmark {
namespace {

using testing::ByteWriter;

// The 20-byte header, the byte after it, then geomnum.
ByteWriter Head(int32_t geomnum) {
  ByteWriter w;
  w.I32(0).I32(11).I32(0).I32(0).I32(0).U8(0).I32(geomnum);
  return w;
}

// One geom with one LOD of one static material naming mapnum empty maps.
std::vector<uint8_t> ManyMaps(int32_t mapnum) {
  ByteWriter w = Head(1);
  w.I32(1);                          // lodnum
  w.I32(0);                          // vertattribnum
  w.I32(4).I32(0).I32(0);            // vertformat, vertstride, vertnum
  w.I32(0);                          // indexnum
  w.I32(0);                          // u2
  w.Zeros(24).I32(0);                // the LOD's two vectors, nodenum
  w.I32(1);                          // matnum
  w.I32(0).Str("").Str("");          // alphamode, fxfile, matname
  w.I32(mapnum);
  for (int32_t i = 0; i < mapnum; ++i) w.Str("");
  w.I32(0).I32(0).I32(3).I32(0).I32(0).I16(0).I16(0).Zeros(24);
  return std::move(w.bytes);
}

LoadResult Load(const std::vector<uint8_t>& bytes, MeshState& m, int64_t budget) {
  MemorySource source(bytes);
  return LoadMeshFromSource(source, "m.staticmesh", m, LoadOptions{false, nullptr, budget});
}

TEST(LoaderBudget, RecordsPastTheBudgetFailBeforeTheListIsSized) {
  // 40,000 maps: 160 KB in the file, some 1.3 MB as records.
  const std::vector<uint8_t> maps = ManyMaps(40000);
  MeshState m;
  EXPECT_TRUE(Load(maps, m, 2 << 20).ok);
  EXPECT_EQ(m.geoms[0].lods[0].mats[0].maps.size(), 40000u);

  MeshState small;
  const LoadResult r = Load(maps, small, 1 << 20);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.description.rfind("mapnum 40000 takes the mesh past the 1 MiB its records may hold at offset ", 0), 0u)
      << r.description;
  EXPECT_TRUE(small.geoms[0].lods[0].mats[0].maps.empty());
}

TEST(LoaderBudget, AFileOfGeomCountsStopsAtTheDefaultBudget) {
  // 9 million empty geoms: 36 MB in the file, 288 MB as records.
  const int32_t geoms = 9'000'000;
  ByteWriter w = Head(geoms);
  w.Zeros(4 * static_cast<size_t>(geoms));
  MeshState m;
  const LoadResult r = Load(w.bytes, m, LoadOptions{}.recordBudget);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.description.rfind("geomnum 9000000 takes the mesh past the 256 MiB its records may hold at offset 25 ", 0), 0u)
      << r.description;
  EXPECT_TRUE(m.geoms.empty());
}

}  // namespace
}  // namespace vellmark
