// The loader against files made by the project's mesh writer and by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/mesh_loader.h"
#include "support/mesh_writer.h"
#include "support/temp_tree.h"
#include "util/path.h"
#include "util/text.h"
#include "util/text_encoding.h"

namespace vellmark {
namespace {

using testing::ByteWriter;
using testing::LodOf;
using testing::MakeMesh;
using testing::MeshKind;
using testing::WriteMesh;

// Everything one call of Load produces, kept together so a test can check the result, the model
// and the trace of the same load.
struct Loaded {
  LoadResult result;
  MeshState mesh;
  std::vector<std::string> trace;
};

// Runs the loader over bytes held in memory. The path is opened nowhere: it gives the loader the
// extension that picks the mesh kind and the name that appears in error descriptions. A failed
// load returns normally too, so callers must check result.ok before they index into the model.
Loaded Load(const std::vector<uint8_t>& bytes, std::string_view path, bool fast = false) {
  Loaded out;
  // The sink gets a view, so the line is copied into a string here. LoadOptions takes the sink by
  // address, which is why it is a named local that lives until the load returns.
  const LogLine sink = [&](std::string_view line) { out.trace.emplace_back(line); };
  MemorySource src(bytes);
  out.result = LoadMeshFromSource(src, path, out.mesh, LoadOptions{fast, &sink});
  return out;
}

// Pairs a kind with the extension that makes the loader choose the same kind. Bytes written as one
// kind and loaded under another's extension would be read with the wrong layout.
std::string PathFor(MeshKind kind) { return "D:\\mod\\a." + std::string(testing::ExtensionOf(kind)); }

// Matches a whole line exactly, so the leading spaces that show nesting in the trace are part of
// what is checked.
bool HasLine(const std::vector<std::string>& trace, const std::string& line) {
  return std::find(trace.begin(), trace.end(), line) != trace.end();
}

// A mesh with a bit of everything: two geoms, textures, pairs, nodes or rigs.
MeshState RichMesh(int32_t version, MeshKind kind) {
  // Geom 0 has two LODs, the first with two materials, and geom 1 has one LOD. The last two
  // arguments are 5 vertices of 36 bytes, which at 4 bytes a float makes 45 floats.
  MeshState m = MakeMesh(version, {{LodOf(400, 2), LodOf(100)}, {LodOf(50)}}, 5, 36);
  m.head = Head{7, version, -3, 4, 5};
  // The value is above 127, so reading this single byte as signed would give -56 and show up in
  // the layout test.
  m.u1 = 200;
  m.u2 = 77;
  m.geoms[0].lods[0].mats[0].maps = {"tex\\a.dds", "tex/b.dds"};
  // Distinct values, one of them negative, go into the second material, so a field that is
  // swapped, misplaced or read as unsigned does not compare equal by luck.
  m.geoms[0].lods[0].mats[1].matu2 = 3;
  m.geoms[0].lods[0].mats[1].matu3 = -1;
  // The skinned layout test expects 0 here, so the model must hold 0 for that kind or the
  // comparison after the load would fail.
  m.geoms[1].lods[0].mats[0].alphamode = kind == MeshKind::Skinned ? 0 : 2;
  m.geoms[0].lods[0].lodvec1[0] = 0xAB;
  // The third LOD vector belongs to versions up to 6, which includes -1. The last of its 12 bytes
  // is marked, so a vector read too short is noticed.
  if (version <= 6) m.geoms[0].lods[0].lodvec3[11] = 0xCD;
  // This vector is expected back for version 11 alone, and not in skinned meshes. In the other
  // cases it stays zero and the test expects zero.
  if (version == 11 && kind != MeshKind::Skinned) m.geoms[1].lods[0].mats[0].matvec2[5] = 0xEF;
  // Each float encodes its own index, so a shifted read shows at once: element 44, the last, must
  // be 22.0.
  for (size_t i = 0; i < m.vertdata.size(); ++i) m.vertdata[i] = static_cast<float>(i) * 0.5f;
  // A NaN with its sign bit set. It does not compare equal even to itself, so tests must compare
  // the bits of this element, and its survival proves the floats are carried over unchanged.
  m.vertdata[7] = std::bit_cast<float>(0xFFC00000u);
  // The negative last index shows that the 16-bit values are widened with their sign.
  m.indexdata = {0, 1, -2};
  if (kind == MeshKind::Static) {
    m.geoms[0].lods[1].nodes.resize(2);
    // Marks the last byte of the last 64-byte matrix, which comes out right only if both matrices
    // are read at full length.
    m.geoms[0].lods[1].nodes[1][63] = 9;
    // A negative node count is legal in a static mesh: the load must succeed, keep -1 in nodenum
    // and leave the node list empty.
    m.geoms[1].lods[0].nodenum = -1;
  } else if (kind == MeshKind::Bundled) {
    m.geoms[0].lods[0].nodenum = 5;  // no node data follows in a bundled mesh
  } else {
    // One rig with two bones is followed by one with none, so an empty rig must keep its place in
    // the list. Their records take 4 + 2 * 68 = 140 and 4 bytes.
    Rig rig;
    rig.bones.resize(2);
    rig.bones[1].boneid = 42;
    rig.bones[1].matrix[0] = 1;
    m.geoms[0].lods[0].rigs = {rig, Rig{}};
  }
  // The layout test expects 0 for u2 in a skinned mesh, so the 77 set above must not stay in the
  // model.
  if (kind == MeshKind::Skinned) m.u2 = 0;
  return m;
}

struct LayoutCase {
  MeshKind kind;
  int32_t version;
};

class LoaderLayout : public ::testing::TestWithParam<LayoutCase> {};

// Writes a model, loads it in both modes and compares field by field. Fast Mode must give the same
// structure as full mode and differ just in the vertex and index lists, which it leaves empty.
TEST_P(LoaderLayout, ReadsBackWhatTheWriterWrote) {
  const auto [kind, version] = GetParam();
  const MeshState m = RichMesh(version, kind);
  const std::vector<uint8_t> bytes = WriteMesh(m, kind);
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast" : "full");
    const Loaded got = Load(bytes, PathFor(kind), fast);
    ASSERT_TRUE(got.result.ok) << got.result.description;
    EXPECT_TRUE(got.mesh.MeshLoaded);
    EXPECT_EQ(got.mesh.head.u1, 7);
    // A negative header field checks that the header integers are signed.
    EXPECT_EQ(got.mesh.head.u3, -3);
    EXPECT_EQ(got.mesh.u1, 200);
    EXPECT_EQ(got.mesh.u2, kind == MeshKind::Skinned ? 0 : 77);
    ASSERT_EQ(got.mesh.geoms.size(), 2u);
    EXPECT_EQ(got.mesh.geomnum, 2);
    ASSERT_EQ(got.mesh.geoms[0].lods.size(), 2u);
    const Lod& lod0 = got.mesh.geoms[0].lods[0];
    EXPECT_EQ(lod0.polycount, 400);
    EXPECT_EQ(got.mesh.geoms[0].lods[1].polycount, 100);
    EXPECT_EQ(lod0.lodvec1[0], 0xAB);
    // For versions after 6 the vector is not read and must come back as zeros.
    EXPECT_EQ(lod0.lodvec3[11], version <= 6 ? 0xCD : 0);
    ASSERT_EQ(lod0.mats.size(), 2u);
    EXPECT_EQ(lod0.mats[0].maps, (std::vector<std::string>{"tex\\a.dds", "tex/b.dds"}));
    EXPECT_EQ(lod0.mats[0].fxfile, "Common\\Shaders\\StaticMesh.fx");
    EXPECT_EQ(lod0.mats[1].matu2, 3);
    EXPECT_EQ(lod0.mats[1].matu3, -1);
    const Mat& last = got.mesh.geoms[1].lods[0].mats[0];
    EXPECT_EQ(last.alphamode, kind == MeshKind::Skinned ? 0 : 2);
    EXPECT_EQ(last.matvec2[5], version == 11 && kind != MeshKind::Skinned ? 0xEF : 0);
    EXPECT_EQ(got.mesh.vertattribs.size(), 2u);
    EXPECT_EQ(got.mesh.vertattribs[1].attr2, 12);
    if (kind == MeshKind::Static) {
      EXPECT_EQ(got.mesh.geoms[0].lods[1].nodes.size(), 2u);
      EXPECT_EQ(got.mesh.geoms[0].lods[1].nodes[1][63], 9);
      // The raw count is kept as read, although the list beside it is empty. Code that walks the
      // nodes must therefore go by the list's size, not by nodenum.
      EXPECT_EQ(got.mesh.geoms[1].lods[0].nodenum, -1);
      EXPECT_TRUE(got.mesh.geoms[1].lods[0].nodes.empty());
    } else if (kind == MeshKind::Bundled) {
      // In a bundled mesh the count is likewise kept while no matrices follow it, so 5 stands
      // beside an empty list.
      EXPECT_EQ(lod0.nodenum, 5);
      EXPECT_TRUE(lod0.nodes.empty());
    } else {
      ASSERT_EQ(lod0.rigs.size(), 2u);
      EXPECT_EQ(lod0.rigs[0].bones[1].boneid, 42);
      EXPECT_EQ(lod0.rigs[0].bones[1].matrix[0], 1);
      EXPECT_TRUE(lod0.rigs[1].bones.empty());
      // A skinned mesh has rigs where the other kinds have a node count, so nodenum keeps its
      // default.
      EXPECT_EQ(lod0.nodenum, 0);
    }
    if (fast) {
      EXPECT_TRUE(got.mesh.vertdata.empty());
      EXPECT_TRUE(got.mesh.indexdata.empty());
    } else {
      ASSERT_EQ(got.mesh.vertdata.size(), 45u);  // 36 / 4 * 5 floats
      // Compared as bits, because EXPECT_EQ on two NaN floats fails even when they are identical.
      EXPECT_EQ(std::bit_cast<uint32_t>(got.mesh.vertdata[7]), 0xFFC00000u);
      EXPECT_EQ(got.mesh.vertdata[44], 22.0f);
      EXPECT_EQ(got.mesh.indexdata[2], -2);
    }
    // The trace of a good load ends in three fixed lines. That the offset after the last read
    // equals the file size proves the loader used up the file exactly, in Fast Mode as well.
    EXPECT_EQ(got.trace.back(), "");
    EXPECT_EQ(got.trace[got.trace.size() - 2], "file size is " + Decimal(static_cast<int64_t>(bytes.size())));
    EXPECT_EQ(got.trace[got.trace.size() - 3], "done reading " + Decimal(static_cast<int64_t>(bytes.size())));
  }
}

// The versions lie on both sides of each layout change the tests know: 6 and 7 around the third
// LOD vector, and 10, 11 and 12 around the material vector of version 11. Version -1 falls on the
// low side of both.
INSTANTIATE_TEST_SUITE_P(
    KindsAndVersions, LoaderLayout,
    ::testing::Values(LayoutCase{MeshKind::Static, 4}, LayoutCase{MeshKind::Static, 6},
                      LayoutCase{MeshKind::Static, 7}, LayoutCase{MeshKind::Static, 10},
                      LayoutCase{MeshKind::Static, 11}, LayoutCase{MeshKind::Static, 12},
                      LayoutCase{MeshKind::Static, -1}, LayoutCase{MeshKind::Bundled, 6},
                      LayoutCase{MeshKind::Bundled, 11}, LayoutCase{MeshKind::Skinned, 6},
                      LayoutCase{MeshKind::Skinned, 10}, LayoutCase{MeshKind::Skinned, 11}));

// The number at the end of the first trace line that starts with prefix.
int64_t TracedOffset(const std::vector<std::string>& trace, const std::string& prefix) {
  // The first match wins, so the prefix must be specific enough to pick the right line. The rest
  // of the line has to start with a number, since stoll throws otherwise.
  for (const std::string& line : trace) {
    if (line.rfind(prefix, 0) == 0) return std::stoll(line.substr(prefix.size()));
  }
  // Marks the test as failed but does not stop it, so the caller goes on with -1.
  ADD_FAILURE() << "no trace line starting with " << prefix;
  return -1;
}

int32_t I32At(const std::vector<uint8_t>& bytes, int64_t at) {
  uint32_t v = 0;
  // Little-endian: the highest byte goes in first and is pushed up by the later ones, so 01 02 00
  // 00 gives 0x0201 = 513. The work is done in an unsigned value, so a set top bit is harmless
  // until the final cast.
  for (int i = 3; i >= 0; --i) v = v << 8 | bytes[static_cast<size_t>(at + i)];
  return static_cast<int32_t>(v);
}

// The offsets the model records: the vertex floats start after the three
// vertex counts; each LOD's node record and material record lie where the
// trace says, hold their first fields there, and the records of a chunk
// follow each other without a gap from the chunk's start to its end.
TEST_P(LoaderLayout, RecordsWhereEachPartLies) {
  const auto [kind, version] = GetParam();
  const std::vector<uint8_t> bytes = WriteMesh(RichMesh(version, kind), kind);
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "fast" : "full");
    const Loaded got = Load(bytes, PathFor(kind), fast);
    ASSERT_TRUE(got.result.ok) << got.result.description;
    EXPECT_EQ(got.result.failOffset, -1);

    // Header, u1, geomnum, two lodnums, vertattribnum, two attributes, the
    // three vertex counts.
    EXPECT_EQ(got.mesh.vertdataOffset, 20 + 1 + 4 + 2 * 4 + 4 + 2 * 8 + 12);
    if (!fast) {
      // Compares raw bytes, so the NaN in the data does no harm. Fast Mode has no floats to
      // compare.
      EXPECT_EQ(std::memcmp(bytes.data() + got.mesh.vertdataOffset, got.mesh.vertdata.data(),
                            got.mesh.vertdata.size() * 4),
                0);
    }

    // Both offsets start from the trace and advance by the lengths the loader recorded, so a gap,
    // an overlap or a wrong length in one record makes the check of the next one fail.
    int64_t node = TracedOffset(got.trace, "nodes chunk start at ");
    int64_t mat = TracedOffset(got.trace, "geom block start at ");
    for (const Geom& g : got.mesh.geoms) {
      for (const Lod& lod : g.lods) {
        EXPECT_EQ(lod.nodeRecordOffset, node);
        // The node record opens with the 12 bytes of the first vector, so this proves the offset
        // points at the record itself and not just at a plausible place.
        EXPECT_EQ(std::memcmp(bytes.data() + node, lod.lodvec1.data(), 12), 0);
        int64_t tail = 4;  // nodenum or rignum
        if (kind == MeshKind::Static) tail += 64 * static_cast<int64_t>(lod.nodes.size());
        for (const Rig& rig : lod.rigs) tail += 4 + 68 * static_cast<int64_t>(rig.bones.size());
        // Three 12-byte vectors up to version 6, two after it, then the count and its data. A
        // version 6 static LOD with two nodes takes 36 + 4 + 2 * 64 = 168 bytes.
        EXPECT_EQ(lod.nodeRecordLength, (version <= 6 ? 36 : 24) + tail);
        node += lod.nodeRecordLength;

        EXPECT_EQ(lod.matRecordOffset, mat);
        EXPECT_EQ(I32At(bytes, mat), lod.matnum);
        // The material count alone takes 4 bytes and each LOD here has at least one material, so a
        // length of 4 would mean the materials were left out.
        EXPECT_GT(lod.matRecordLength, 4);
        mat += lod.matRecordLength;
      }
    }
    EXPECT_EQ(node, TracedOffset(got.trace, "nodes chunk end at "));
    // The material records come last, so the running offset must end exactly at the end of the
    // file.
    EXPECT_EQ(mat, static_cast<int64_t>(bytes.size()));
  }
}

// The same bytes are loaded twice and nothing but the path differs, so the different outcomes can
// come just from the extension.
TEST(Loader, KindComesFromTheExtensionIgnoringCase) {
  MeshState m = MakeMesh(10, {{LodOf(10)}});
  m.geoms[0].lods[0].nodenum = 3;  // bundled: no node matrices follow
  const std::vector<uint8_t> bundled = WriteMesh(m, MeshKind::Bundled);
  const Loaded mixed = Load(bundled, "D:\\x\\a.BundledMesh");
  ASSERT_TRUE(mixed.result.ok) << mixed.result.description;
  EXPECT_EQ(mixed.mesh.kind, MeshKind::Bundled);
  // Read as a static mesh, the same bytes expect three matrices and fail.
  EXPECT_FALSE(Load(bundled, "D:\\x\\a.other").result.ok);
}

// Spells out the opening lines and their offsets in full, since other tests parse this text. The
// header takes 20 bytes and u1 one, so the geom table starts at 21; geomnum and two lodnums take
// 12 more, which puts the attributes at 33.
TEST(Loader, TraceGivesTheFixedOffsets) {
  const Loaded v4 = Load(WriteMesh(MakeMesh(4, {{LodOf(10)}, {LodOf(10)}}), MeshKind::Static), "a.staticmesh");
  ASSERT_TRUE(v4.result.ok);
  const std::vector<std::string> head(v4.trace.begin(), v4.trace.begin() + 14);
  EXPECT_EQ(head, (std::vector<std::string>{"head start at 0", " u1: 0", " version: 4", " u3: 0", " u4: 0",
                                            " u5: 0", "head end at 20", "", "u1: 0", "", "geom table start at 21",
                                            " geomnum: 2", "  lodnum: 1", "  lodnum: 1"}));
  EXPECT_TRUE(HasLine(v4.trace, "attrib block at 33"));
  EXPECT_TRUE(HasLine(v4.trace, " attrib[1]: 0 12 2 3"));
  EXPECT_TRUE(HasLine(v4.trace, "  lod 0  end"));
  EXPECT_TRUE(HasLine(v4.trace, " geom 1  end"));
}

// The modes agree here because 36 is a multiple of 4: reading 45 floats and skipping 5 * 36 bytes
// both move 180 bytes. The next test shows a stride where they part.
TEST(Loader, FastAndFullModeReachTheSameOffsets) {
  const std::vector<uint8_t> bytes = WriteMesh(RichMesh(11, MeshKind::Static), MeshKind::Static);
  EXPECT_EQ(Load(bytes, "a.staticmesh", false).trace, Load(bytes, "a.staticmesh", true).trace);
}

// vertstride 30, vertformat 4, vertnum 1: Fast Mode skips 30 bytes, full mode
// reads 7 floats (28 bytes) and goes on from 2 bytes earlier.
TEST(Loader, VertexFloatCountRoundsHalfToEven) {
  // Builds the least file that reaches the vertex block. With no geoms, nothing has to follow u2,
  // and the block starts at 20 + 1 + 4 + 4 + 12 = 41.
  auto build = [](int32_t format, int32_t stride, int32_t vertnum, size_t blockBytes) {
    ByteWriter w;
    w.Zeros(20).U8(0).I32(0).I32(0);          // header, u1, no geoms, no attributes
    w.I32(format).I32(stride).I32(vertnum);
    w.Zeros(blockBytes);
    w.I32(0).I32(0);                          // indexnum, u2
    return w.bytes;
  };
  // The float count is stride / format * vertnum - 1, rounded half to even, plus 1. For stride 30
  // that is 6.5, rounded to 6, so 7 floats. The block is sized for the floats read, so that
  // indexnum is found right behind it.
  struct Case {
    int32_t format, stride, vertnum;
    size_t floats;      // full mode reads this many
    size_t blockBytes;  // bytes actually in the file
  } cases[] = {
      {4, 36, 3, 27, 108},
      {4, 30, 1, 7, 28},   // 7.5 - 1 = 6.5 -> 6
      {8, 28, 1, 3, 12},   // 3.5 - 1 = 2.5 -> 2
      {8, 36, 1, 5, 20},   // 4.5 - 1 = 3.5 -> 4
      {4, 0, 5, 0, 0},     // r = -1: empty
  };
  for (const Case& c : cases) {
    const Loaded got = Load(build(c.format, c.stride, c.vertnum, c.blockBytes), "a.staticmesh");
    ASSERT_TRUE(got.result.ok) << c.stride << ": " << got.result.description;
    EXPECT_EQ(got.mesh.vertdata.size(), c.floats) << c.stride;
    EXPECT_TRUE(HasLine(got.trace, "vertex block end at " + Decimal(41 + 4 * static_cast<int64_t>(c.floats))));
  }
  // Fast Mode moves by vertnum * vertstride instead.
  const Loaded fast = Load(build(4, 30, 1, 30), "a.staticmesh", true);
  ASSERT_TRUE(fast.result.ok) << fast.result.description;
  EXPECT_TRUE(HasLine(fast.trace, "vertex block end at 71"));
}

// The index counts 3, 4 and 5 give thirds of 1, 1.33 and 1.67. Rounded they add up to 4, whereas
// cutting off the fractions would give 3.
TEST(Loader, PolycountAccumulatesRoundedThirds) {
  MeshState m = MakeMesh(10, {{LodOf(0, 3)}});
  m.geoms[0].lods[0].mats[0].inum = 3;
  m.geoms[0].lods[0].mats[1].inum = 4;
  m.geoms[0].lods[0].mats[2].inum = 5;
  const Loaded got = Load(WriteMesh(m, MeshKind::Static), "a.staticmesh");
  ASSERT_TRUE(got.result.ok);
  EXPECT_EQ(got.mesh.geoms[0].lods[0].polycount, 4);  // 1, then 2, then 4

  // A sum past the 32-bit range fails the load.
  MeshState big = MakeMesh(10, {{LodOf(0, 4)}});
  for (Mat& mat : big.geoms[0].lods[0].mats) mat.inum = 2147483647;
  const Loaded over = Load(WriteMesh(big, MeshKind::Static), "a.staticmesh");
  EXPECT_FALSE(over.result.ok);
  EXPECT_NE(over.result.description.find("polycount out of range"), std::string::npos);
}

TEST(Loader, StringsKeepTheirLengthAcrossAZeroByte) {
  MeshState m = MakeMesh(10, {{LodOf(1)}});
  // The explicit length of 5 keeps the zero byte and what follows it; the literal alone would end
  // at the zero.
  m.geoms[0].lods[0].mats[0].matname = std::string("ab\0cd", 5);
  m.geoms[0].lods[0].mats[0].fxfile = "";
  m.geoms[0].lods[0].mats[0].maps = {std::string("caf\xE9.dds")};
  const Loaded got = Load(WriteMesh(m, MeshKind::Static), "a.staticmesh");
  ASSERT_TRUE(got.result.ok);
  const Mat& mat = got.mesh.geoms[0].lods[0].mats[0];
  // The text after the zero byte is turned into spaces, one for each byte, so the string keeps the
  // length given in the file.
  EXPECT_EQ(mat.matname, std::string("ab\0  ", 5));
  EXPECT_EQ(mat.fxfile, "");
  // The single byte E9 comes back as the two UTF-8 bytes C3 A9, so a name can be longer in the
  // model than in the file.
  EXPECT_EQ(mat.maps[0], "caf\xC3\xA9.dds");
}

// A small static mesh whose count fields sit at known offsets.
struct Fixture {
  std::vector<uint8_t> bytes;
  // Each member is the offset of the first byte of its field, taken just before the field is
  // written. For the fields patched by tests, the value starts there and what it counts follows 4
  // bytes later.
  size_t geomnum, lodnum, vertattribnum, vertformat, vertnum, indexnum, matnum, fxlen, mapnum, maplen, inum;
};

// Writes the fields in the order the loader reads them, as a version 10 static mesh, 169 bytes in
// all. A change of layout here moves the later offsets, but tests stay valid as long as they use
// the members and not fixed numbers.
Fixture SmallFixture() {
  Fixture f{};
  ByteWriter w;
  w.I32(0).I32(10).I32(0).I32(0).I32(0).U8(0);
  f.geomnum = w.Size();
  w.I32(1);
  f.lodnum = w.Size();
  w.I32(1);
  f.vertattribnum = w.Size();
  w.I32(1).I16(1).I16(2).I16(3).I16(4);
  f.vertformat = w.Size();
  w.I32(4).I32(8);
  f.vertnum = w.Size();
  // Two vertices of 8 bytes at 4 bytes a float make the four floats written here.
  w.I32(2).F32(1).F32(2).F32(3).F32(4);
  f.indexnum = w.Size();
  w.I32(3).I16(0).I16(1).I16(2);
  w.I32(0);                          // u2
  w.Zeros(24).I32(0);                // lod node record: two vectors, nodenum 0
  f.matnum = w.Size();
  w.I32(1);
  w.I32(0);                          // alphamode
  f.fxlen = w.Size();
  w.Str("fx").Str("mat");
  f.mapnum = w.Size();
  w.I32(1);
  f.maplen = w.Size();
  w.Str("t.dds");
  w.I32(0).I32(0);
  f.inum = w.Size();
  w.I32(3).I32(3).I32(0).I16(0).I16(0);
  f.bytes = w.bytes;
  return f;
}

// Overwrites one 32-bit field in a copy, low byte first, and leaves the size alone, so the other
// offsets in the fixture still hold. The cast to unsigned makes -1 come out as four FF bytes.
std::vector<uint8_t> Patched(const Fixture& f, size_t at, int32_t value) {
  std::vector<uint8_t> bytes = f.bytes;
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  return bytes;
}

// The control for the tests below: the untouched fixture loads, so a failure there comes from the
// patch or the cut.
TEST(Loader, SmallFixtureLoads) {
  const Fixture f = SmallFixture();
  const Loaded got = Load(f.bytes, "a.staticmesh");
  ASSERT_TRUE(got.result.ok) << got.result.description;
  EXPECT_EQ(got.mesh.geoms[0].lods[0].mats[0].maps[0], "t.dds");
  EXPECT_EQ(got.mesh.vertdata.size(), 4u);
}

// Cuts the file at each possible length, so the end falls once inside and once between the fields.
// Fast Mode is included because its skips must also notice that the bytes they pass over are not
// there.
TEST(Loader, EveryTruncatedPrefixFailsCleanly) {
  const Fixture f = SmallFixture();
  for (bool fast : {false, true}) {
    for (size_t len = 0; len < f.bytes.size(); ++len) {
      const std::vector<uint8_t> cut(f.bytes.begin(), f.bytes.begin() + static_cast<ptrdiff_t>(len));
      const Loaded got = Load(cut, "D:\\m\\a.staticmesh", fast);
      ASSERT_FALSE(got.result.ok) << len;
      EXPECT_FALSE(got.mesh.MeshLoaded);
      // The header counts as read as soon as its 20 bytes are there, even when the load fails
      // later. A caller can thus still show the version of a damaged file.
      EXPECT_EQ(got.result.headerRead, len >= 20) << len;
      EXPECT_NE(got.result.description.find("(file size " + Decimal(static_cast<int64_t>(len)) + "): D:\\m\\a.staticmesh"),
                std::string::npos)
          << got.result.description;
      ASSERT_GE(got.trace.size(), 2u);
      // A failed load ends its trace with the error offset and then the file size, in that order.
      EXPECT_EQ(got.trace.back(), ">>> filesize " + Decimal(static_cast<int64_t>(len)));
    }
  }
}

// The cut leaves two of the four bytes of inum. The offset reported is 153, where the read of inum
// began, and not 155, where the file ends.
TEST(Loader, EndOfFileReportsWhereTheReadBegan) {
  const Fixture f = SmallFixture();
  const std::vector<uint8_t> cut(f.bytes.begin(), f.bytes.begin() + static_cast<ptrdiff_t>(f.inum + 2));
  const Loaded got = Load(cut, "D:\\mod\\objects\\a.staticmesh");
  EXPECT_EQ(got.result.description, "unexpected end of file at offset " + Decimal(static_cast<int64_t>(f.inum)) +
                                        " (file size " + Decimal(static_cast<int64_t>(f.inum + 2)) +
                                        "): D:\\mod\\objects\\a.staticmesh");
  EXPECT_EQ(got.trace[got.trace.size() - 2], ">>> error at " + Decimal(static_cast<int64_t>(f.inum)));
}

TEST(Loader, HostileCountsFailWithoutAllocating) {
  const Fixture f = SmallFixture();
  struct Case {
    const char* name;
    // A pointer to member names the field to patch, so the table does not depend on the fixture's
    // offsets.
    size_t Fixture::*field;
    int32_t value;
    bool fast;
    // Matching part of the text ties each case to its own check; a load that failed for some other
    // reason would not pass.
    const char* expect;  // part of the description
  } cases[] = {
      {"geomnum huge", &Fixture::geomnum, 2147483647, false, "geomnum 2147483647 does not fit"},
      {"geomnum negative", &Fixture::geomnum, -1, false, "negative geomnum -1"},
      {"lodnum huge", &Fixture::lodnum, 2147483647, false, "lodnum 2147483647 (2147483647 LODs in all) does not fit"},
      {"lodnum negative", &Fixture::lodnum, -5, false, "negative lodnum -5"},
      {"vertattribnum huge", &Fixture::vertattribnum, 2147483647, false, "vertattribnum 2147483647 does not fit"},
      {"vertattribnum negative", &Fixture::vertattribnum, -1, false, "negative vertattribnum"},
      {"vertnum huge", &Fixture::vertnum, 2147483647, false, "vertex float count"},
      {"vertnum negative", &Fixture::vertnum, -1, false, "vertex float count out of range"},
      {"vertnum huge, fast", &Fixture::vertnum, 2147483647, true, "ends past the end of the file"},
      {"vertnum negative, fast", &Fixture::vertnum, -1000, true, "ends before the start of the file"},
      {"vertformat 0", &Fixture::vertformat, 0, false, "vertformat 0"},
      {"indexnum huge", &Fixture::indexnum, 2147483647, false, "indexnum 2147483647 does not fit"},
      {"indexnum negative", &Fixture::indexnum, -1, false, "negative indexnum -1"},
      {"indexnum huge, fast", &Fixture::indexnum, 2147483647, true, "ends past the end of the file"},
      {"matnum huge", &Fixture::matnum, 2147483647, false, "matnum 2147483647 does not fit"},
      {"matnum negative", &Fixture::matnum, -1, false, "negative matnum -1"},
      {"string huge", &Fixture::fxlen, 2147483647, false, "string length 2147483647 does not fit"},
      {"string negative", &Fixture::fxlen, -1, false, "negative string length -1"},
      {"string past end", &Fixture::maplen, 100, false, "string length 100 does not fit"},
      {"mapnum huge", &Fixture::mapnum, 2147483647, false, "mapnum 2147483647 does not fit"},
      {"mapnum negative", &Fixture::mapnum, -1, false, "negative mapnum -1"},
  };
  // The negative Fast Mode case uses -1000 because -1 would move back just 8 bytes, from 53 to 45,
  // which is still inside the file. In full mode -1 is enough, as it gives a float count below
  // zero.
  for (const Case& c : cases) {
    const Loaded got = Load(Patched(f, f.*c.field, c.value), "a.staticmesh", c.fast);
    EXPECT_FALSE(got.result.ok) << c.name;
    EXPECT_NE(got.result.description.find(c.expect), std::string::npos) << c.name << ": " << got.result.description;
  }
  // vertformat 0 is never divided by in Fast Mode.
  EXPECT_TRUE(Load(Patched(f, f.vertformat, 0), "a.staticmesh", true).result.ok);
}

// A failed load names the offset where reading stopped: the start of a read
// that runs past the end, or the offset just after a count it refuses. The
// description and the failure trace name the same offset.
TEST(Loader, FailOffsetIsWhereReadingStopped) {
  const Fixture f = SmallFixture();
  auto cut = [&](size_t len) { return std::vector<uint8_t>(f.bytes.begin(), f.bytes.begin() + static_cast<ptrdiff_t>(len)); };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool fast;
    // The header case expects 0 although 10 bytes are present, since the header is read as one
    // piece from the start of the file. For a refused skip it is the offset where the skip would
    // have begun, just after the count.
    size_t failOffset;
  } cases[] = {
      {"header cut short", cut(10), false, 0},
      {"inum cut short", cut(f.inum + 2), false, f.inum},
      {"negative matnum", Patched(f, f.matnum, -1), false, f.matnum + 4},
      {"string past the end", Patched(f, f.maplen, 100), false, f.maplen + 4},
      {"vertformat 0", Patched(f, f.vertformat, 0), false, f.vertnum + 4},
      {"vertex skip past the end", Patched(f, f.vertnum, 2147483647), true, f.vertnum + 4},
      {"index skip past the end", Patched(f, f.indexnum, 2147483647), true, f.indexnum + 4},
  };
  for (const Case& c : cases) {
    const Loaded got = Load(c.bytes, "a.staticmesh", c.fast);
    ASSERT_FALSE(got.result.ok) << c.name;
    EXPECT_EQ(got.result.failOffset, static_cast<int64_t>(c.failOffset)) << c.name << ": " << got.result.description;
    // The space after the number keeps a shorter offset from matching the start of a longer one,
    // such as 15 in 153.
    EXPECT_NE(got.result.description.find(" at offset " + Decimal(got.result.failOffset) + " "), std::string::npos)
        << c.name << ": " << got.result.description;
    EXPECT_EQ(got.trace[got.trace.size() - 2], ">>> error at " + Decimal(got.result.failOffset)) << c.name;
  }
  // A good load leaves -1, so 0 can stand for a real failure at the first byte.
  EXPECT_EQ(Load(f.bytes, "a.staticmesh").result.failOffset, -1);
}

// A record cut short keeps where it began and no length; the LOD's other
// record, read in full, keeps both.
TEST(Loader, ARecordCutShortHasNoLength) {
  // The file ends right before inum, so the node record is complete and the material record has
  // been entered but not finished. A length of 0 is thus the sign of a record that must not be
  // used as a whole.
  const Fixture f = SmallFixture();
  const Loaded got = Load(std::vector<uint8_t>(f.bytes.begin(), f.bytes.begin() + static_cast<ptrdiff_t>(f.inum)),
                          "a.staticmesh");
  ASSERT_FALSE(got.result.ok);
  const Lod& lod = got.mesh.geoms[0].lods[0];
  EXPECT_EQ(lod.nodeRecordOffset, static_cast<int64_t>(f.matnum) - 28);  // two vectors and nodenum
  EXPECT_EQ(lod.nodeRecordLength, 28);
  EXPECT_EQ(lod.matRecordOffset, static_cast<int64_t>(f.matnum));
  EXPECT_EQ(lod.matRecordLength, 0);
}

TEST(Loader, CountsOfZeroGiveEmptyLists) {
  const Fixture f = SmallFixture();
  const Loaded got = Load(Patched(f, f.mapnum, 0), "a.staticmesh");
  // With mapnum 0 the map string is read as vstart...: the load goes on and
  // only fails if the bytes run out; what matters is no failure at the count.
  EXPECT_EQ(got.result.description.find("mapnum"), std::string::npos);
  // With no vertices the count before rounding is -1, which means an empty block and not an error.
  const Loaded none = Load(WriteMesh(MakeMesh(10, {}, 0), MeshKind::Static), "a.staticmesh");
  ASSERT_TRUE(none.result.ok);
  EXPECT_TRUE(none.mesh.geoms.empty());
  EXPECT_TRUE(none.mesh.vertdata.empty());
}

TEST(Loader, MissingFileLeavesTheModelAlone) {
  testing::TempTree tree;
  MeshState mesh;
  // Values that differ from the defaults are set first, so a reset or partial fill by the failed
  // open would be seen.
  mesh.kind = MeshKind::Skinned;
  mesh.head.version = 9;
  const LoadResult r = LoadMesh(NativeFileSystem(), tree.Path("none.staticmesh"), mesh);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.headerRead);
  EXPECT_EQ(r.failOffset, -1);  // nothing was read
  EXPECT_EQ(r.description.rfind("cannot open file (", 0), 0u) << r.description;
  EXPECT_NE(r.description.find("none.staticmesh"), std::string::npos);
  EXPECT_EQ(mesh.kind, MeshKind::Skinned);
  EXPECT_EQ(mesh.head.version, 9);
}

// The file is created with a forward slash and opened with backslashes, so on a system where a
// backslash is no separator the load works just if the path is converted.
TEST(Loader, ReadsFromDiskWithBackslashPaths) {
  testing::TempTree tree;
  const std::vector<uint8_t> bytes = WriteMesh(RichMesh(11, MeshKind::Static), MeshKind::Static);
  tree.File("sub/a.staticmesh", bytes);
  MeshState mesh;
  const LoadResult r = LoadMesh(NativeFileSystem(), tree.Root() + "\\sub\\a.staticmesh", mesh);
  ASSERT_TRUE(r.ok) << r.description;
  EXPECT_EQ(mesh.vertdata.size(), 45u);
}

// The header and geoms of the last file outlive a reset. Code must therefore ask MeshLoaded
// whether a model is present, and not whether the lists hold anything.
TEST(Loader, ResetMeshClearsOnlyTheLoadedFlagAndTheSingleValues) {
  Loaded got = Load(WriteMesh(RichMesh(10, MeshKind::Static), MeshKind::Static), "a.staticmesh");
  ASSERT_TRUE(got.result.ok);
  ResetMesh(got.mesh);
  EXPECT_FALSE(got.mesh.MeshLoaded);
  EXPECT_EQ(got.mesh.u1, 0);
  EXPECT_EQ(got.mesh.u2, 0);
  EXPECT_EQ(got.mesh.head.version, 10);
  EXPECT_EQ(got.mesh.geoms.size(), 2u);
}

TEST(Loader, ALoadAfterAFailureGivesTheSameModel) {
  const std::vector<uint8_t> good = WriteMesh(RichMesh(11, MeshKind::Static), MeshKind::Static);
  std::vector<uint8_t> bad = good;
  // Taking bytes off the end makes the load fail among the materials, after the earlier parts of
  // the model have been filled, which leaves as much old data behind as possible.
  bad.resize(bad.size() - 10);
  MeshState fresh;
  MemorySource a(good);
  ASSERT_TRUE(LoadMeshFromSource(a, "a.staticmesh", fresh).ok);
  MeshState reused;
  MemorySource b(bad);
  ASSERT_FALSE(LoadMeshFromSource(b, "a.staticmesh", reused).ok);
  ResetMesh(reused);
  MemorySource c(good);
  ASSERT_TRUE(LoadMeshFromSource(c, "a.staticmesh", reused).ok);
  // Comparing the written bytes covers the fields the writer stores and is not upset by the NaN in
  // the vertex data, which would make equal models compare unequal.
  EXPECT_EQ(WriteMesh(reused, MeshKind::Static), WriteMesh(fresh, MeshKind::Static));
}

// The scan loads every file into one MeshState, which keeps the storage of
// its lists from file to file: each load must still give exactly what a
// load into a fresh one gives, whatever the files before it held.
TEST(Loader, EachLoadIntoAReusedModelEqualsAFreshLoad) {
  // One file in the sequence. When keep is set it decides the size and cut is ignored; a step with
  // both at 0 must load.
  struct Step {
    MeshKind kind;
    MeshState model;
    size_t cut = 0;   // bytes taken off the end: a failed load
    size_t keep = 0;  // when set, only the first bytes are kept: a load that fails sooner
  };
  MeshState small = MakeMesh(12, {{LodOf(30)}});
  small.geoms[0].lods[0].mats[0].maps = {"t\\x.dds"};
  MeshState noMaps = MakeMesh(4, {{LodOf(60, 3), LodOf(20)}});
  // The order matters: rigs, nodes, map names and the vectors of versions 6 and 11 are each
  // followed by a file without them, and larger lists by smaller ones, so a value left over from
  // an earlier file would show in the comparison.
  const std::vector<Step> steps = {
      {MeshKind::Skinned, RichMesh(11, MeshKind::Skinned)},
      {MeshKind::Static, RichMesh(6, MeshKind::Static)},
      {MeshKind::Static, RichMesh(11, MeshKind::Static), 0, 300},  // fails in the nodes chunk
      {MeshKind::Static, small},
      {MeshKind::Bundled, RichMesh(11, MeshKind::Bundled)},
      {MeshKind::Static, RichMesh(11, MeshKind::Static), 40},
      {MeshKind::Static, noMaps},
      {MeshKind::Skinned, RichMesh(4, MeshKind::Skinned), 7},
      {MeshKind::Skinned, small},
      {MeshKind::Static, RichMesh(11, MeshKind::Static)},
      {MeshKind::Skinned, RichMesh(11, MeshKind::Skinned)},
      {MeshKind::Static, RichMesh(10, MeshKind::Static)},
  };
  for (bool fast : {false, true}) {
    MeshState reused;
    for (size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i) + (fast ? " fast" : " full"));
      std::vector<uint8_t> bytes = WriteMesh(steps[i].model, steps[i].kind);
      bytes.resize(steps[i].keep != 0 ? steps[i].keep : bytes.size() - steps[i].cut);
      const std::string path = PathFor(steps[i].kind);
      // Each load gets its own source over the same bytes, so the second does not depend on where
      // the first stopped.
      MemorySource a(bytes), b(bytes);
      MeshState fresh;
      const LoadResult want = LoadMeshFromSource(a, path, fresh, LoadOptions{fast, nullptr});
      const LoadResult got = LoadMeshFromSource(b, path, reused, LoadOptions{fast, nullptr});
      ASSERT_EQ(got.ok, want.ok);
      // Checks the outcome against the table as well; otherwise two loads that both failed by
      // mistake would agree and pass.
      ASSERT_EQ(got.ok, steps[i].cut == 0 && steps[i].keep == 0) << got.description;
      if (got.ok) {
        EXPECT_EQ(reused.head, fresh.head);
        EXPECT_EQ(reused.geomnum, fresh.geomnum);
        EXPECT_TRUE(reused.geoms == fresh.geoms);
        EXPECT_TRUE(reused.vertattribs == fresh.vertattribs);
        EXPECT_EQ(reused.vertnum, fresh.vertnum);
        EXPECT_EQ(reused.vertdataOffset, fresh.vertdataOffset);
        ASSERT_EQ(reused.vertdata.size(), fresh.vertdata.size());
        // In Fast Mode the lists are empty and data() may be null, which memcmp must not be given.
        // Where there are floats they are compared as bytes because of the NaN.
        if (!fresh.vertdata.empty()) {
          EXPECT_EQ(std::memcmp(reused.vertdata.data(), fresh.vertdata.data(), fresh.vertdata.size() * 4), 0);
        }
        EXPECT_TRUE(reused.indexdata == fresh.indexdata);
        EXPECT_EQ(reused.u2, fresh.u2);
      } else {
        // Where the load stopped, and what it never reached, records no part
        // of an earlier file.
        EXPECT_EQ(got.failOffset, want.failOffset);
        ASSERT_EQ(reused.geoms.size(), fresh.geoms.size());
        for (size_t g = 0; g < fresh.geoms.size(); ++g) {
          ASSERT_EQ(reused.geoms[g].lods.size(), fresh.geoms[g].lods.size());
          for (size_t l = 0; l < fresh.geoms[g].lods.size(); ++l) {
            const Lod& r = reused.geoms[g].lods[l];
            const Lod& w = fresh.geoms[g].lods[l];
            EXPECT_EQ(r.nodeRecordOffset, w.nodeRecordOffset);
            EXPECT_EQ(r.nodeRecordLength, w.nodeRecordLength);
            EXPECT_EQ(r.matRecordOffset, w.matRecordOffset);
            EXPECT_EQ(r.matRecordLength, w.matRecordLength);
          }
        }
      }
      // Runs after failed loads too, as it does between files in real use, and leaves the lists
      // and their storage for the next step.
      ResetMesh(reused);
    }
  }
}

// The blocks' storage: small and large blocks hold what is written to them
// and keep it when the vector grows; on Linux a large one starts on a huge
// page boundary, as huge pages need.
TEST(BlockStorage, HoldsWhatIsWrittenAtEverySize) {
  const size_t huge = kHugeBlockBytes / sizeof(float);
  // The sizes lie just below, at and above the size where a block counts as large, and the last is
  // no whole multiple of it.
  for (size_t n : {size_t{1}, size_t{1000}, huge - 1, huge, 5 * huge + 3}) {
    SCOPED_TRACE(n);
    RawVector<float> block;
    block.resize(n);
    // A float holds whole numbers exactly up to 2^24. Wrapping at 4096 keeps each value exact, so
    // a mismatch means lost data and not rounding.
    for (size_t i = 0; i < n; ++i) block[i] = static_cast<float>(i % 4096);
#if defined(__linux__)
    if (n * sizeof(float) >= kHugeBlockBytes) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data()) % kHugeBlockBytes, 0u);
    }
#endif
    block.resize(2 * n + 1);  // moves it to a larger block
    // Mismatches are counted and checked once, so a bad block gives one failure and not millions.
    size_t wrong = 0;
    for (size_t i = 0; i < n; ++i) wrong += block[i] != static_cast<float>(i % 4096);
    EXPECT_EQ(wrong, 0u);
  }
}

// An open file over bytes in memory that records every read.
class RecordingFile : public InputFile {
 public:
  explicit RecordingFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  int64_t Length() const override { return static_cast<int64_t>(bytes_.size()); }
  int64_t ReadAt(int64_t offset, void* dst, int64_t n) override {
    // Records what was asked for and not what was delivered, so a read that reaches past the end
    // appears with its full length.
    reads.push_back({offset, n});
    // Works like a short read at the end of a file: 100 bytes asked for 10 bytes before the end
    // give 10, and at the end 0.
    const int64_t take = std::max<int64_t>(0, std::min<int64_t>(n, Length() - offset));
    std::memcpy(dst, bytes_.data() + offset, static_cast<size_t>(take));
    return take;
  }
  bool ExtraBytesCostMore() const override { return costly; }
  std::vector<std::pair<int64_t, int64_t>> reads;
  bool costly = false;  // as a stored archive entry, which check-sums what is read

 private:
  std::vector<uint8_t> bytes_;
};

TEST(Loader, FastModeNeverReadsTheBytesItSkips) {
  MeshState m = MakeMesh(11, {{LodOf(100), LodOf(50)}}, 20000, 32);  // 640,000 vertex bytes
  // The count is set without index values to go with it. The test relies on the writer still
  // giving the block its 30000 * 2 = 60000 bytes.
  m.indexnum = 30000;
  const std::vector<uint8_t> bytes = WriteMesh(m, MeshKind::Static);
  const int64_t vertexStart = 61;  // after the counts of one geom with two LODs and two attributes
  // The 4 bytes between the blocks are indexnum, which Fast Mode must read. They are left out of
  // both forbidden ranges, so the index block runs from 640065 to 700065.
  const int64_t indexEnd = vertexStart + 640000 + 4 + 60000;

  RecordingFile fast(bytes);
  FileSource fastSource(fast);
  MeshState got;
  ASSERT_TRUE(LoadMeshFromSource(fastSource, "a.staticmesh", got, LoadOptions{true, nullptr}).ok);
  int64_t read = 0;
  for (const auto& [offset, n] : fast.reads) {
    read += n;
    // Two ranges overlap when each starts before the other ends, so a read that touches even one
    // byte of a block is caught, while one that stops right at its edge is allowed.
    const bool inVertexBlock = offset < vertexStart + 640000 && offset + n > vertexStart;
    const bool inIndexBlock = offset < indexEnd && offset + n > indexEnd - 60000;
    EXPECT_FALSE(inVertexBlock || inIndexBlock) << offset << "+" << n;
  }
  // A bound on the sum also catches a loader that avoids the blocks but reads the small parts over
  // and over.
  EXPECT_LT(read, 70000);

  // Full mode takes each block with one read into its own storage.
  RecordingFile full(bytes);
  FileSource fullSource(full);
  ASSERT_TRUE(LoadMeshFromSource(fullSource, "a.staticmesh", got, LoadOptions{false, nullptr}).ok);
  // Leaves room for a few reads around the two blocks, but reading 640,000 bytes through a small
  // buffer would go far over it.
  EXPECT_LE(full.reads.size(), 6u);
  EXPECT_EQ(got.vertdata.size(), 160000u);
}

// A file that fits the buffer is read whole at once in Fast Mode, which
// costs less than the reads around the skips; unless its extra bytes cost
// more, as a stored archive entry's do: then the blocks are never read.
TEST(Loader, FastModeReadsASmallFileWholeUnlessItsExtraBytesCostMore) {
  MeshState m = MakeMesh(11, {{LodOf(100), LodOf(50)}}, 1000, 32);  // 32,000 vertex bytes
  m.indexnum = 3000;
  const std::vector<uint8_t> bytes = WriteMesh(m, MeshKind::Static);
  std::vector<Geom> whole;
  // The cheap file must come first, because its geoms are the reference for the second pass.
  for (const bool costly : {false, true}) {
    RecordingFile file(bytes);
    file.costly = costly;
    FileSource source(file);
    MeshState got;
    ASSERT_TRUE(LoadMeshFromSource(source, "a.staticmesh", got, LoadOptions{true, nullptr}).ok) << costly;
    if (!costly) {
      // One read from offset 0 with the full length: the file is not probed first and nothing is
      // read twice.
      EXPECT_EQ(file.reads, (std::vector<std::pair<int64_t, int64_t>>{{0, static_cast<int64_t>(bytes.size())}}));
      whole = got.geoms;
      continue;
    }
    // The counts before each block are read a little ahead (4 KiB at
    // most), the 38,000 bytes of the blocks not.
    int64_t read = 0;
    for (const auto& [offset, n] : file.reads) {
      read += n;
      EXPECT_LE(n, 4096) << offset;
    }
    // At most 12,288 bytes against the 38,000 in the blocks, so the skipped data cannot have been
    // read in small pieces either.
    EXPECT_LT(read, 3 * 4096);
    // How the bytes were fetched must not show in the model.
    EXPECT_EQ(got.geoms, whole);
  }
}

}  // namespace
}  // namespace vellmark
