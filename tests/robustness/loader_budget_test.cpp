// A record in memory (a geom, a map, a rig) takes up to eight times its
// bytes in the file, so counts that fit the bytes left can still ask for
// gigabytes. The loader holds the records to a budget and fails the file
// before sizing a list past it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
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
  EXPECT_EQ(r.description.rfind("geomnum 9000000 takes the mesh past the 32 MiB its records may hold at offset 25 ", 0), 0u)
      << r.description;
  EXPECT_TRUE(m.geoms.empty());
}

// A file of size bytes that begins with head and holds zeros after it, as
// a sparse file does, without the memory or the disk.
class ZeroTail final : public ByteSource {
 public:
  ZeroTail(std::vector<uint8_t> head, int64_t size) : head_(std::move(head)), size_(size) {}
  int64_t Size() const override { return size_; }
  bool ReadAt(int64_t offset, void* dst, size_t n) override {
    if (offset < 0 || offset + static_cast<int64_t>(n) > size_) return false;
    auto* out = static_cast<uint8_t*>(dst);
    for (size_t i = 0; i < n; ++i) {
      const int64_t at = offset + static_cast<int64_t>(i);
      out[i] = at < static_cast<int64_t>(head_.size()) ? head_[static_cast<size_t>(at)] : 0;
      if (at >= static_cast<int64_t>(head_.size())) {
        std::memset(out + i, 0, n - i);
        break;
      }
    }
    return true;
  }

 private:
  std::vector<uint8_t> head_;
  int64_t size_;
};

// Takes the blocks as the loader hands them out.
struct Recorder final : BlockVisitor {
  void VertexFloats(int64_t first, std::span<const float> v) override {
    EXPECT_EQ(first, floatCount);
    floatCount += static_cast<int64_t>(v.size());
    largest = std::max(largest, v.size_bytes());
    if (keep) floats.insert(floats.end(), v.begin(), v.end());
  }
  void Indices(int64_t first, std::span<const int16_t> v) override {
    EXPECT_EQ(first, indexCount);
    indexCount += static_cast<int64_t>(v.size());
    largest = std::max(largest, v.size_bytes());
    if (keep) indices.insert(indices.end(), v.begin(), v.end());
  }
  bool keep = true;
  int64_t floatCount = 0, indexCount = 0;
  size_t largest = 0;
  std::vector<float> floats;
  std::vector<int16_t> indices;
};

TEST(LoaderBudget, BlocksGoToTheVisitorInChunksAndTheModelKeepsNeither) {
  // 2.5 MB of floats and 1.2 MB of indices: three chunks and two.
  MeshState mesh = testing::MakeMesh(11, {{testing::LodOf(10)}}, 80000, 32);
  for (size_t i = 0; i < mesh.vertdata.size(); ++i) mesh.vertdata[i] = static_cast<float>(i % 1000);
  mesh.indexdata.resize(600000);
  for (size_t i = 0; i < mesh.indexdata.size(); ++i) mesh.indexdata[i] = static_cast<int16_t>(i);
  mesh.indexnum = 600000;
  const std::vector<uint8_t> bytes = testing::WriteMesh(mesh, testing::MeshKind::Static);

  MeshState kept;
  MemorySource source(bytes);
  ASSERT_TRUE(LoadMeshFromSource(source, "m.staticmesh", kept).ok);
  Recorder recorder;
  MeshState streamed = kept;  // storage from an earlier file is let go
  ASSERT_TRUE(LoadMeshFromSource(source, "m.staticmesh", streamed, LoadOptions{false, nullptr, kDefaultRecordBudget, &recorder}).ok);
  EXPECT_EQ(recorder.floats, std::vector<float>(kept.vertdata.begin(), kept.vertdata.end()));
  EXPECT_EQ(recorder.indices, std::vector<int16_t>(kept.indexdata.begin(), kept.indexdata.end()));
  EXPECT_EQ(recorder.largest, kBlockChunkBytes);
  EXPECT_EQ(streamed.vertdata.capacity(), 0u);
  EXPECT_EQ(streamed.indexdata.capacity(), 0u);
  EXPECT_EQ(streamed.geoms, kept.geoms);
}

TEST(LoaderBudget, AClaimedBlockBeyondTheShareStreamsOrFailsWithItsReason) {
  // A 4 GiB file of zeros after a header whose vertex block claims 1 GiB:
  // 2^28 vertices of 4 bytes. geomnum 0, and zeros load as empty lists.
  ByteWriter w = Head(0);
  w.I32(0);                            // vertattribnum
  w.I32(4).I32(4).I32(1 << 28);        // vertformat, vertstride, vertnum
  ZeroTail file(w.bytes, int64_t{4} << 30);

  MeshState kept;
  const LoadResult refused = LoadMeshFromSource(file, "m.staticmesh", kept);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.description.rfind("the vertex block of 1073741824 bytes is more than the 31 MiB a load keeps in "
                                      "memory at offset 41 ", 0), 0u) << refused.description;
  EXPECT_EQ(kept.vertdata.capacity(), 0u);

  Recorder recorder;
  recorder.keep = false;
  MeshState streamed;
  EXPECT_TRUE(LoadMeshFromSource(file, "m.staticmesh", streamed, LoadOptions{false, nullptr, kDefaultRecordBudget, &recorder}).ok);
  EXPECT_EQ(recorder.floatCount, int64_t{1} << 28);
  EXPECT_EQ(recorder.largest, kBlockChunkBytes);
}

TEST(LoaderBudget, ALongStringCountsAgainstTheRecords) {
  // One material whose fxfile claims 20 MiB: 80 MiB while read and held.
  ByteWriter w = Head(1);
  w.I32(1).I32(0).I32(4).I32(0).I32(0).I32(0).I32(0);  // lodnum, attribs, vertex block, indexnum, u2
  w.Zeros(24).I32(0).I32(1).I32(0);                     // the LOD's vectors, nodenum, matnum, alphamode
  w.I32(20 << 20);
  ZeroTail file(w.bytes, int64_t{64} << 20);
  MeshState m;
  const LoadResult r = LoadMeshFromSource(file, "m.staticmesh", m);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.description.rfind("string length 20971520 takes the mesh past the 32 MiB its records may hold", 0), 0u)
      << r.description;
}

}  // namespace
}  // namespace vellmark
