// Seed inputs for the fuzz targets, written with the project's mesh writer:
// every kind, the version-dependent layouts (6 and below, 7 to 10, 11, 12),
// Fast Mode on and off, and each buffer size of the file source.

#include <algorithm>
#include <cmath>

#include "fuzz_targets.h"
#include "support/mesh_writer.h"

namespace vellmark::fuzz {
namespace {

using testing::LodOf;
using testing::MakeMesh;
using testing::MatDesc;
using testing::MeshKind;

uint8_t Flags(bool fast, MeshKind kind, int buffer) {
  const int k = kind == MeshKind::Bundled ? 1 : kind == MeshKind::Skinned ? 2 : 0;
  return static_cast<uint8_t>((fast ? 1 : 0) | k << 1 | (buffer & 3) << 3);
}

// Two geoms with LODs, materials naming textures, some NaN floats, and the
// node, rig and bone records the kind has.
MeshState Rich(int32_t version, MeshKind kind) {
  MeshState m = MakeMesh(version, {{LodOf(400, 2), LodOf(150)}, {LodOf(12, 3)}}, 4, 36);
  m.geoms[0].lods[0].mats[0].maps = {"textures\\a.dds", "Textures/B.DDS"};
  m.geoms[0].lods[0].mats[1].maps = {"textures\\a.dds"};
  m.geoms[0].lods[1].mats[0].maps = {"..\\outside.dds", std::string("tex\0ture.dds", 12)};
  m.geoms[1].lods[0].mats[2].matname = std::string("name\0tail", 9);
  m.geoms[1].lods[0].mats[2].fxfile = "";
  m.vertdata[2] = std::nanf("");
  m.vertdata[5] = -std::nanf("");
  m.indexnum = 6;
  m.indexdata = {0, 1, 2, 2, 1, 3};
  Lod& first = m.geoms[0].lods[0];
  if (kind == MeshKind::Skinned) {
    first.rigs.assign(2, Rig{});
    first.rigs[0].bones.assign(2, Bone{7, Matrix{}});
    first.rigs[1].bonenum = 0;  // a rig without bones
    m.geoms[0].lods[1].rignum = 0;
  } else {
    first.nodes.assign(2, Matrix{});
    first.nodenum = 2;
    m.geoms[0].lods[1].nodenum = kind == MeshKind::Bundled ? 5 : -1;
  }
  first.lodvec1.fill(1);
  first.lodvec3.fill(3);
  first.mats[0].matvec1.fill(0x11);
  return m;
}

}  // namespace

std::vector<Seed> LoaderSeeds() {
  std::vector<Seed> seeds;
  const MeshKind kinds[] = {MeshKind::Static, MeshKind::Bundled, MeshKind::Skinned};
  const int32_t versions[] = {4, 6, 7, 10, 11, 12};
  int buffer = 0;
  for (MeshKind kind : kinds) {
    for (int32_t version : versions) {
      for (bool fast : {false, true}) {
        std::vector<uint8_t> bytes = {Flags(fast, kind, buffer++)};
        const std::vector<uint8_t> mesh = testing::WriteMesh(Rich(version, kind), kind);
        bytes.insert(bytes.end(), mesh.begin(), mesh.end());
        seeds.push_back({std::string(testing::ExtensionOf(kind)) + "-v" + std::to_string(version) +
                             (fast ? "-fast" : "-full"),
                         std::move(bytes)});
      }
    }
  }
  // Odd shapes that still load in both modes: no geoms; vertex strides that
  // are not a multiple of the float size (7.5 and 3.5 floats a vertex, two
  // vertices, so the float count covers the block).
  struct Odd {
    const char* name;
    MeshState mesh;
  };
  std::vector<Odd> odd;
  odd.push_back({"empty", MakeMesh(11, {}, 0, 32)});
  odd.push_back({"stride30", MakeMesh(11, {{LodOf(10)}}, 2, 30)});
  odd.push_back({"stride14", MakeMesh(8, {{LodOf(10)}}, 2, 14)});
  for (Odd& o : odd) {
    for (bool fast : {false, true}) {
      std::vector<uint8_t> bytes = {Flags(fast, MeshKind::Static, 2)};
      const std::vector<uint8_t> mesh = testing::WriteMesh(o.mesh, MeshKind::Static);
      bytes.insert(bytes.end(), mesh.begin(), mesh.end());
      seeds.push_back({std::string("staticmesh-") + o.name + (fast ? "-fast" : "-full"), std::move(bytes)});
    }
  }
  return seeds;
}

std::vector<Seed> TexturePathSeeds() {
  const NamedText texts[] = {
      {"plain", "textures\\a.dds\ntextures/a.dds\nObjects\\B.DDS\ntextures\\sub\\c.dds"},
      {"case", "TEXTURES\\A.DDS\nobjects/b.dds\ntextures\\SUB\\C.dds"},
      {"dots", "..\\outside.dds\ntextures\\..\\..\\etc\\passwd\n.\\textures\\.\\a.dds\n..\n."},
      {"absolute", "/etc/passwd\n\\outside.dds\n//mod2/textures/a.dds\nC:\\windows\\w.dds\nC:/windows/w.dds"},
      {"hidden", "textures\\.hidden.dds\n.cache\\d.dds\ntextures\\folder.dds\ntextures\\fifo.dds"},
      {"wildcards", "star*.dds\n*.dds\ntextures\\?.dds\ntextures\\*"},
      {"nul", std::string("textures\\a.dds\0   \ntextures\\a.dds\0", 31)},
      {"separators", "textures\\\nx\\\n\\\\\n\n/x/\ntextures//a.dds"},
      {"long-name", std::string(3000, 'a') + "\n" + std::string(1000, '\\') + "x"},
      {"long-path",
       [] {
         std::string s;
         for (int i = 0; i < 350; ++i) s += "textures\\";
         return s + "a.dds";
       }()},
  };
  return TextSeeds(texts, 16);
}

std::vector<Seed> TextSeeds(std::span<const NamedText> texts, int flagValues) {
  std::vector<Seed> seeds;
  for (int flags = 0; flags < flagValues; ++flags) {
    for (const auto& [name, text] : texts) {
      // Sized up front: g++ 12 at -O2 takes an insert behind a one-byte
      // vector for an out-of-bounds copy (-Warray-bounds).
      std::vector<uint8_t> bytes(text.size() + 1);
      bytes[0] = static_cast<uint8_t>(flags);
      std::copy(text.begin(), text.end(), bytes.begin() + 1);
      seeds.push_back({std::string(name) + "-" + std::to_string(flags), std::move(bytes)});
    }
  }
  return seeds;
}

}  // namespace vellmark::fuzz
