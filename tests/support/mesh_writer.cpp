/*
 * Builds the mesh and texture bytes that tests feed to readers. Descriptions of LODs and materials
 * become a MeshState with matching counts and zeroed vertex and index data, which a test may alter
 * before it is serialised for one mesh kind. The serialiser does not check the state, so an
 * inconsistent mesh can be written on purpose. DDS images are made separately, as a header padded
 * with filler, and a last helper puts finished bytes on disk.
 */
#include "support/mesh_writer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace vellmark::testing {

// The numbers of geoms, LODs, attributes, materials and maps come from the vectors' sizes, so
// changing geomnum or matnum alone does not alter the output. vertnum, vertstride and indexnum are
// written as they stand.
std::vector<uint8_t> WriteMesh(const MeshState& m, MeshKind kind) {
  const bool skinned = kind == MeshKind::Skinned;
  const bool bundled = kind == MeshKind::Bundled;
  const int32_t version = m.head.version;
  ByteWriter w;
  w.I32(m.head.u1).I32(version).I32(m.head.u3).I32(m.head.u4).I32(m.head.u5);
  w.U8(m.u1);
  w.I32(static_cast<int32_t>(m.geoms.size()));
  for (const Geom& g : m.geoms) w.I32(static_cast<int32_t>(g.lods.size()));
  w.I32(static_cast<int32_t>(m.vertattribs.size()));
  for (const VertAttrib& a : m.vertattribs) w.I16(a.attr1).I16(a.attr2).I16(a.attr3).I16(a.attr4);
  w.I32(m.vertformat).I32(m.vertstride).I32(m.vertnum);
  {
    const int64_t block = int64_t{m.vertnum} * m.vertstride;
    const int64_t have = static_cast<int64_t>(m.vertdata.size()) * 4;
    // The block is as long as the header fields claim, whatever vertdata holds: 4 vertices of 32
    // bytes need 128, so 20 floats give 80 bytes and 48 zeros follow. A negative product writes
    // nothing.
    const int64_t take = std::max<int64_t>(0, std::min(block, have));
    w.Raw(m.vertdata.data(), static_cast<size_t>(take));
    if (block > take) w.Zeros(static_cast<size_t>(block - take));
  }
  w.I32(m.indexnum);
  // Missing indices are written as 0 and surplus ones are dropped, so the block matches the stated
  // count.
  for (int32_t i = 0; i < m.indexnum; ++i) {
    w.I16(static_cast<size_t>(i) < m.indexdata.size() ? m.indexdata[static_cast<size_t>(i)] : 0);
  }
  if (!skinned) w.I32(m.u2);

  for (const Geom& g : m.geoms) {
    for (const Lod& lod : g.lods) {
      w.Raw(lod.lodvec1.data(), 12).Raw(lod.lodvec2.data(), 12);
      if (version <= 6) w.Raw(lod.lodvec3.data(), 12);
      if (skinned) {
        // With no rigs present the stored count is written instead, so a test can announce rigs
        // that do not follow. Bones and nodes work the same way.
        w.I32(lod.rigs.empty() ? lod.rignum : static_cast<int32_t>(lod.rigs.size()));
        for (const Rig& rig : lod.rigs) {
          w.I32(rig.bones.empty() ? rig.bonenum : static_cast<int32_t>(rig.bones.size()));
          for (const Bone& b : rig.bones) w.I32(b.boneid).Raw(b.matrix.data(), 64);
        }
      } else if (bundled) {
        w.I32(lod.nodenum);
      } else {
        w.I32(lod.nodes.empty() ? lod.nodenum : static_cast<int32_t>(lod.nodes.size()));
        for (const Matrix& node : lod.nodes) w.Raw(node.data(), 64);
      }
    }
  }
  // Materials need a second pass, because they follow the node or rig data of all LODs.
  for (const Geom& g : m.geoms) {
    for (const Lod& lod : g.lods) {
      w.I32(static_cast<int32_t>(lod.mats.size()));
      for (const Mat& mat : lod.mats) {
        if (!skinned) w.I32(mat.alphamode);
        w.Str(mat.fxfile).Str(mat.matname);
        w.I32(static_cast<int32_t>(mat.maps.size()));
        for (const std::string& map : mat.maps) w.Str(map);
        w.I32(mat.vstart).I32(mat.istart).I32(mat.inum).I32(mat.vnum);
        w.I32(mat.matu1).I16(mat.matu2).I16(mat.matu3);
        if (!skinned && version == 11) w.Raw(mat.matvec1.data(), 12).Raw(mat.matvec2.data(), 12);
      }
    }
  }
  // bytes is a member of a local, so without the move it would be copied.
  return std::move(w.bytes);
}

// Gives 128 bytes including the magic, or 148 when the DX10 extension is added.
std::vector<uint8_t> DdsHeaderBytes(const DdsDesc& dds) {
  ByteWriter w;
  w.Raw("DDS ", 4);
  const bool fourCC = !dds.fourCC.empty();
  w.I32(124);                                                    // header size
  w.Bits(0x1 | 0x2 | 0x4 | 0x1000 | (dds.mips > 1 ? 0x20000 : 0));  // caps, height, width, pixel format, mips
  w.Bits(dds.height).Bits(dds.width);
  w.Bits(0).Bits(0).Bits(dds.mips);  // pitch, depth, mip count
  w.Zeros(11 * 4);
  w.I32(32);  // pixel format size
  w.Bits(fourCC ? 0x4 : 0x41);  // a four-letter code, or RGB with alpha
  uint32_t code = 0;
  // The first letter takes the lowest byte, so "DXT1" becomes 0x31545844.
  for (size_t i = 0; i < 4 && i < dds.fourCC.size(); ++i) code |= uint32_t{static_cast<uint8_t>(dds.fourCC[i])} << (8 * i);
  w.Bits(code);
  w.Bits(fourCC ? 0 : dds.rgbBits);
  w.Bits(0x00FF0000).Bits(0x0000FF00).Bits(0x000000FF).Bits(0xFF000000);  // masks
  w.Bits(0x1000 | (dds.mips > 1 ? 0x400008 : 0));                       // caps: a texture, with mips
  w.Zeros(4 * 4);                                                         // caps2 to caps4, reserved
  if (dds.fourCC == "DX10") w.Bits(dds.dxgiFormat).Bits(3).Bits(0).Bits(1).Bits(0);
  return std::move(w.bytes);
}

std::vector<uint8_t> DdsFile(const DdsDesc& dds, size_t length) {
  std::vector<uint8_t> bytes = DdsHeaderBytes(dds);
  for (size_t i = bytes.size(); i < length; ++i) bytes.push_back(static_cast<uint8_t>(i * 31 + 7));
  // The filler depends only on the position, so equal arguments give equal files.
  bytes.resize(length);
  return bytes;
}

MeshState MakeMesh(int32_t version, const std::vector<GeomDesc>& geoms, int32_t vertnum,
                   int32_t vertstride) {
  MeshState m;
  m.head.version = version;
  m.vertformat = 4;
  m.vertstride = vertstride;
  m.vertnum = vertnum;
  // Counted in floats: 2 vertices of 16 bytes give 8.
  m.vertdata.assign(static_cast<size_t>(std::max(0, vertnum * vertstride / 4)), 0.0f);
  // Every material draws from index 0 among all vertices, so the index
  // block holds the largest inum (at least 3 indices), all 0.
  int32_t indices = 3;
  for (const GeomDesc& gd : geoms) {
    for (const LodDesc& ld : gd) {
      for (const MatDesc& md : ld) indices = std::max(indices, md.inum);
    }
  }
  m.indexnum = indices;
  m.indexdata.assign(static_cast<size_t>(indices), 0);
  // (stream, offset, type, usage): a position and a normal, three floats each.
  m.vertattribs = {VertAttrib{0, 0, 2, 0}, VertAttrib{0, 12, 2, 3}};
  m.vertattribnum = 2;
  for (const GeomDesc& gd : geoms) {
    Geom g;
    for (const LodDesc& ld : gd) {
      Lod lod;
      for (const MatDesc& md : ld) {
        Mat mat;
        mat.fxfile = "Common\\Shaders\\StaticMesh.fx";
        mat.matname = "material";
        mat.inum = md.inum;
        mat.vnum = vertnum;
        mat.matu2 = md.matu2;
        mat.matu3 = md.matu3;
        mat.maps = md.maps;
        mat.mapnum = static_cast<int32_t>(md.maps.size());
        lod.mats.push_back(std::move(mat));
      }
      lod.matnum = static_cast<int32_t>(lod.mats.size());
      g.lods.push_back(std::move(lod));
    }
    g.lodnum = static_cast<int32_t>(g.lods.size());
    m.geoms.push_back(std::move(g));
  }
  m.geomnum = static_cast<int32_t>(m.geoms.size());
  return m;
}

LodDesc LodOf(int32_t polycount, int mats) {
  LodDesc lod(static_cast<size_t>(mats));
  // The first material draws all the polygons: 400 give it an inum of 1200, and the others keep
  // their default.
  if (!lod.empty()) lod[0].inum = polycount * 3;
  return lod;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::filesystem::path p(path);
  // A bare file name has no parent folder to create.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace vellmark::testing
