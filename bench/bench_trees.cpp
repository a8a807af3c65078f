#include "bench/bench_trees.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

#include "analysis/dds_header.h"
#include "support/mesh_writer.h"

namespace vellmark::bench {

namespace fs = std::filesystem;
using testing::MeshKind;

std::optional<Shape> ParseShape(std::string_view name) {
  if (name == "a") return Shape::ManySmall;
  if (name == "b") return Shape::FewLarge;
  if (name == "c") return Shape::TextureHeavy;
  if (name == "d") return Shape::ManyFolders;
  if (name == "e") return Shape::ModLike;
  return std::nullopt;
}

namespace {

constexpr std::array<const char*, 12> kGroups = {"Vehicles", "Buildings", "Props",  "Terrain",
                                                 "Weapons",  "Characters", "Foliage", "Effects",
                                                 "Bridges",  "Fences",     "Rocks",   "Roads"};

// Byte lengths of compressed textures with their mip chains, small to large.
constexpr std::array<int64_t, 5> kTextureSizes = {21'976, 87'536, 349'680, 1'398'256, 5'592'560};

int64_t Scaled(int64_t full, double scale) {
  return std::max<int64_t>(1, std::llround(static_cast<double>(full) * scale));
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return s;
}
std::string Backslashed(std::string s) {
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}
std::string TwoDigits(int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Floats of the kind vertex data holds: positions, normals and texture
// coordinates, none of them NaN.
void FillVertexData(Rng& rng, RawVector<float>& data) {
  for (float& f : data) {
    f = static_cast<float>(static_cast<int32_t>(rng.Next() >> 40) - (1 << 23)) * 0x1.0p-16f;
  }
}

void PutNaNs(Rng& rng, RawVector<float>& data, int count) {
  const uint32_t bits = 0xFFC00000u;
  for (int i = 0; i < count && !data.empty(); ++i) {
    std::memcpy(&data[static_cast<size_t>(rng.Between(0, static_cast<int64_t>(data.size()) - 1))],
                &bits, 4);
  }
}

Mat MakeMat(Rng& rng, int32_t inum, std::vector<std::string> maps) {
  Mat mat;
  mat.alphamode = rng.Chance(0.2) ? 1 : 0;
  mat.fxfile = "Common\\Shaders\\StaticMesh.fx";
  mat.matname = "material_" + std::to_string(rng.Between(0, 99));
  mat.maps = std::move(maps);
  mat.mapnum = static_cast<int32_t>(mat.maps.size());
  mat.inum = inum;  // FitRanges sets the starts and vnum
  mat.matu2 = static_cast<int16_t>(rng.Between(0, 3));
  mat.matu3 = static_cast<int16_t>(rng.Between(0, 1));
  return mat;
}

// A LOD of `polycount` polygons over `mats` materials, each naming the maps
// that pickMaps gives for it.
Lod MakeLod(Rng& rng, int32_t polycount, int mats,
            const std::function<std::vector<std::string>(int)>& pickMaps) {
  Lod lod;
  lod.nodes.assign(1, Matrix{});
  lod.nodenum = 1;
  int32_t left = polycount;
  for (int k = 0; k < mats; ++k) {
    const int32_t share = k + 1 == mats ? left : left / (mats - k);
    left -= share;
    lod.mats.push_back(MakeMat(rng, share * 3, pickMaps(k)));
  }
  lod.matnum = static_cast<int32_t>(lod.mats.size());
  lod.polycount = polycount;
  return lod;
}

// Makes every material's ranges lie inside the blocks, as exporters write
// them: each material draws its own indices, following those of the one
// before (so the index block holds them all, at least minIndices), among
// the first vnum vertices, vnum being all of them up to what 16-bit indices
// reach; every index is below vnum.
void FitRanges(Rng& rng, MeshState& m, int32_t minIndices) {
  const int32_t vnum = std::min<int32_t>(m.vertnum, int32_t{UINT16_MAX} + 1);
  int32_t next = 0;
  for (Geom& g : m.geoms) {
    for (Lod& lod : g.lods) {
      for (Mat& mat : lod.mats) {
        mat.istart = next;
        mat.vstart = 0;
        mat.vnum = vnum;
        next += mat.inum;
      }
    }
  }
  m.indexnum = std::max(next, minIndices);
  m.indexdata.resize(static_cast<size_t>(m.indexnum));
  for (int16_t& i : m.indexdata) i = static_cast<int16_t>(static_cast<uint16_t>(rng.Between(0, vnum - 1)));
}

void FinishCounts(MeshState& m) {
  for (Geom& g : m.geoms) g.lodnum = static_cast<int32_t>(g.lods.size());
  m.geomnum = static_cast<int32_t>(m.geoms.size());
  m.vertattribnum = static_cast<int32_t>(m.vertattribs.size());
}

const std::vector<VertAttrib> kAttribs = {{0, 2, 0, 1}, {0, 2, 12, 3}, {0, 1, 24, 5}, {0, 17, 32, 2}};

// A few KB: one or two geoms of one to three LODs that mostly shrink as they
// should, with now and then a finding, and a NaN in one mesh out of fifty.
// mapsFor(geom, lod, material) gives the texture paths of one material.
MeshState SmallMesh(Rng& rng,
                    const std::function<std::vector<std::string>(int, int, int)>& mapsFor) {
  MeshState m;
  m.head.version = rng.Chance(0.8) ? 11 : 10;
  m.vertattribs = kAttribs;
  m.vertformat = 4;
  m.vertstride = 32;
  m.vertnum = static_cast<int32_t>(rng.Between(40, 160));
  m.vertdata.resize(static_cast<size_t>(m.vertnum) * 8);
  FillVertexData(rng, m.vertdata);
  if (rng.Chance(0.02)) PutNaNs(rng, m.vertdata, static_cast<int>(rng.Between(1, 3)));
  const int geoms = static_cast<int>(rng.Between(1, 2));
  for (int gi = 0; gi < geoms; ++gi) {
    Geom g;
    const int lods = static_cast<int>(rng.Between(1, 3));
    int32_t polycount = static_cast<int32_t>(rng.Between(150, 3000));
    for (int li = 0; li < lods; ++li) {
      if (li > 0) {
        if (rng.Chance(0.03)) {
          // a LOD that does not shrink: duplicate or mixup
          polycount += rng.Chance(0.5) ? 0 : static_cast<int32_t>(rng.Between(1, 50));
        } else {
          polycount = std::max<int32_t>(1, static_cast<int32_t>(polycount * rng.Between(30, 60) / 100));
        }
      }
      const int allowed = polycount < 300 ? 2 : polycount < 1000 ? 4 : 6;
      int mats = static_cast<int>(rng.Between(1, std::min(3, allowed)));
      if (rng.Chance(0.02)) mats = allowed + 1;
      g.lods.push_back(MakeLod(rng, polycount, mats, [&](int k) { return mapsFor(gi, li, k); }));
    }
    m.geoms.push_back(std::move(g));
  }
  FitRanges(rng, m, 3);
  FinishCounts(m);
  return m;
}

void WriteMeshFile(const fs::path& path, const MeshState& mesh, TreeSummary& summary) {
  const std::vector<uint8_t> bytes = testing::WriteMesh(mesh, MeshKind::Static);
  testing::WriteFile(path.string(), bytes);
  summary.meshFiles += 1;
  summary.meshBytes += static_cast<int64_t>(bytes.size());
  summary.largestMesh = std::max<int64_t>(summary.largestMesh, static_cast<int64_t>(bytes.size()));
}

// A DDS texture of this length: the header of the largest square DXT1 or
// DXT5 texture with its whole mip chain that the length holds, then zeros
// (not written: the file is sparse) up to the length.
void WriteTexture(const fs::path& path, int64_t length, Rng& rng) {
  const char* format = rng.Chance(0.5) ? "DXT1" : "DXT5";
  std::vector<uint8_t> header;
  for (uint32_t side = 4096; side >= 1; side /= 2) {
    uint32_t mips = 1;
    while ((side >> (mips - 1)) > 1) ++mips;
    header = testing::DdsHeaderBytes({side, side, mips, format});
    const DdsHeader parsed = ParseDdsHeader(header);
    if (parsed.NeededLength() >= 0 && parsed.NeededLength() <= length) break;
  }
  fs::create_directories(path.parent_path());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  }
  fs::resize_file(path, static_cast<uintmax_t>(std::max<int64_t>(length, static_cast<int64_t>(header.size()))));
}

// The handful of shared textures that the meshes of (a) and (b) name.
std::vector<std::string> CommonTextures(const fs::path& root, Rng& rng, TreeSummary& summary) {
  std::vector<std::string> names;
  for (int k = 0; k < 32; ++k) {
    const std::string rel = "Textures/Common/Common_" + TwoDigits(k) + (k % 2 ? "_n.dds" : "_c.dds");
    WriteTexture(root / rel, kTextureSizes[static_cast<size_t>(rng.Between(0, 3))], rng);
    names.push_back(rel);
    summary.textureFiles += 1;
  }
  return names;
}

std::vector<std::string> PickCommon(Rng& rng, const std::vector<std::string>& common) {
  std::vector<std::string> maps;
  const int n = static_cast<int>(rng.Between(1, 3));
  for (int i = 0; i < n; ++i) {
    maps.push_back(common[static_cast<size_t>(rng.Between(0, static_cast<int64_t>(common.size()) - 1))]);
  }
  return maps;
}

void ManySmall(const fs::path& root, Rng& rng, double scale, TreeSummary& summary) {
  const std::vector<std::string> common = CommonTextures(root, rng, summary);
  const int64_t files = Scaled(20'000, scale);
  const int64_t folders = std::clamp<int64_t>(files / 60, 1, 300);
  summary.folders = folders;
  for (int64_t f = 0; f < folders; ++f) {
    const std::string group = kGroups[static_cast<size_t>(f % 12)];
    const fs::path folder = root / "Objects" / group / (Lower(group) + "_" + TwoDigits(f / 12));
    const int64_t first = files * f / folders;
    const int64_t last = files * (f + 1) / folders;
    for (int64_t i = first; i < last; ++i) {
      const MeshState mesh = SmallMesh(rng, [&](int, int, int) { return PickCommon(rng, common); });
      WriteMeshFile(folder / (Lower(group) + "_" + std::to_string(i) + ".staticmesh"), mesh, summary);
    }
  }
}

void FewLarge(const fs::path& root, Rng& rng, double scale, TreeSummary& summary) {
  CommonTextures(root, rng, summary);
  const int64_t files = Scaled(40, scale);
  for (int64_t i = 0; i < files; ++i) {
    const int64_t vertexBytes =
        std::max<int64_t>(64 * 1024, std::llround(static_cast<double>(rng.Between(20 << 20, 30 << 20)) * scale));
    const MeshState mesh = LargeMesh(rng, vertexBytes);
    const fs::path folder = root / "Objects" / "Terrain" / ("terrain_" + TwoDigits(i / 10));
    WriteMeshFile(folder / ("terrain_" + std::to_string(i) + ".staticmesh"), mesh, summary);
  }
  summary.folders = (files + 9) / 10;
}

// Ways a path to the same texture gets written by different exporters and
// hands: as on disk with either separator, all lower or upper case, or lower
// case folders in front of the name as on disk.
std::string CaseVariant(const std::string& onDisk, Rng& rng) {
  const int64_t roll = rng.Between(0, 99);
  if (roll < 35) return onDisk;
  if (roll < 60) return Backslashed(onDisk);
  if (roll < 80) return Lower(onDisk);
  if (roll < 90) return Backslashed(Upper(onDisk));
  const size_t cut = onDisk.rfind('/') + 1;
  return Backslashed(Lower(onDisk.substr(0, cut))) + onDisk.substr(cut);
}

void TextureHeavy(const fs::path& root, Rng& rng, double scale, TreeSummary& summary) {
  static constexpr std::array<const char*, 4> kSuffixes = {"Color", "Normal", "Gloss", "Detail"};
  const int64_t textures = Scaled(5'000, scale);
  const int64_t meshes = Scaled(2'000, scale);
  const int64_t folders = std::clamp<int64_t>(textures / 10, 1, 96);
  summary.folders = folders;

  // Texture k lies in folder k * folders / textures, so the textures a mesh
  // owns share a folder.
  std::vector<std::string> onDisk;
  std::vector<std::string> setOf;  // folder below Textures/ and Objects/, per texture
  for (int64_t k = 0; k < textures; ++k) {
    const int64_t f = k * folders / textures;
    const std::string group = kGroups[static_cast<size_t>(f % 8)];
    const std::string set = group + "/" + group.substr(0, 4) + "_Set" + TwoDigits(f / 8);
    const std::string rel = "Textures/" + set + "/" + group.substr(0, 4) + "Part" + std::to_string(k) +
                            "_" + kSuffixes[static_cast<size_t>(k % 4)] + ".dds";
    WriteTexture(root / rel, kTextureSizes[static_cast<size_t>(rng.Between(0, 4))], rng);
    onDisk.push_back(rel);
    setOf.push_back(set);
    summary.textureFiles += 1;
  }

  for (int64_t i = 0; i < meshes; ++i) {
    // Every texture is named by the mesh that owns it; the other maps come
    // mostly from the same folder, some from anywhere, a few are missing.
    const int64_t ownFirst = i * textures / meshes;
    const int64_t ownLast = std::max(ownFirst + 1, (i + 1) * textures / meshes);
    int64_t nextOwn = ownFirst;
    const int64_t f = ownFirst * folders / textures;
    const int64_t setFirst = (f * textures + folders - 1) / folders;
    const int64_t setLast = ((f + 1) * textures + folders - 1) / folders - 1;
    auto pickTexture = [&]() -> std::string {
      if (nextOwn < ownLast) return CaseVariant(onDisk[static_cast<size_t>(nextOwn++)], rng);
      const int64_t roll = rng.Between(0, 99);
      if (roll < 70) return CaseVariant(onDisk[static_cast<size_t>(rng.Between(setFirst, setLast))], rng);
      if (roll < 95) return CaseVariant(onDisk[static_cast<size_t>(rng.Between(0, textures - 1))], rng);
      return "Textures/" + setOf[static_cast<size_t>(ownFirst)] + "/Missing_" +
             std::to_string(rng.Between(0, 999)) + ".dds";
    };
    // LODs after the first reuse the maps of LOD 0's materials, as exports do.
    std::vector<std::vector<std::string>> lod0Maps;
    const MeshState mesh = SmallMesh(rng, [&](int, int lod, int mat) {
      if (lod == 0) {
        std::vector<std::string> maps;
        const int n = static_cast<int>(rng.Between(2, 4));
        for (int k = 0; k < n; ++k) maps.push_back(pickTexture());
        if (mat == 0) lod0Maps.clear();
        lod0Maps.push_back(maps);
        return maps;
      }
      return lod0Maps[static_cast<size_t>(mat) % lod0Maps.size()];
    });
    const fs::path folder = root / "Objects" / setOf[static_cast<size_t>(ownFirst)];
    WriteMeshFile(folder / ("mesh_" + std::to_string(i) + ".staticmesh"), mesh, summary);
  }
}

}  // namespace

MeshState LargeMesh(Rng& rng, int64_t vertexBytes) {
  MeshState m;
  m.head.version = 11;
  m.vertattribs = kAttribs;
  m.vertformat = 4;
  m.vertstride = 32;
  m.vertnum = static_cast<int32_t>(std::max<int64_t>(1, vertexBytes / 32));
  m.vertdata.resize(static_cast<size_t>(m.vertnum) * 8);
  FillVertexData(rng, m.vertdata);
  PutNaNs(rng, m.vertdata, 3);
  m.indexnum = m.vertnum / 2;  // FitRanges makes it hold every material's indices

  Geom g;
  int32_t polycount = static_cast<int32_t>(std::min<int64_t>(m.indexnum / 3, 2'000'000));
  const std::vector<std::string> maps = {"Textures/Common/Common_00_c.dds", "Textures/Common/Common_01_n.dds"};
  for (int li = 0; li < 3; ++li) {
    g.lods.push_back(MakeLod(rng, std::max<int32_t>(polycount, 1), 4 - li, [&](int) { return maps; }));
    polycount /= 3;
  }
  m.geoms.push_back(std::move(g));
  FitRanges(rng, m, m.vertnum / 2);
  FinishCounts(m);
  return m;
}

// 20,000 folders in two levels, one mesh in every thousandth: what each
// folder the walk enters costs.
void ManyFolders(const fs::path& root, Rng& rng, double scale, TreeSummary& summary) {
  const std::vector<std::string> common = CommonTextures(root, rng, summary);
  const int64_t folders = Scaled(20'000, scale);
  const int64_t perGroup = 200;
  for (int64_t f = 0; f < folders; ++f) {
    const fs::path folder = root / "Levels" / ("level_" + std::to_string(f / perGroup)) / ("part_" + std::to_string(f));
    if (f % 1000 == 500 || (folders < 1000 && f == folders / 2)) {
      const MeshState mesh = SmallMesh(rng, [&](int, int, int) { return PickCommon(rng, common); });
      WriteMeshFile(folder / "piece.staticmesh", mesh, summary);
      summary.folders += 1;
    } else {
      fs::create_directories(folder);
    }
  }
}

// A mesh of an object folder, as its templates name it: its name, kind
// and the LODs of each of its geoms.
struct ObjectMesh {
  std::string name;
  MeshKind kind = MeshKind::Static;
  std::vector<size_t> lods;
};

std::vector<size_t> LodsOf(const MeshState& mesh) {
  std::vector<size_t> lods;
  for (const Geom& g : mesh.geoms) lods.push_back(g.lods.size());
  return lods;
}

// Lines of settings that no check reads, as an object's templates carry.
void AddFiller(std::string& text, Rng& rng, int64_t lines) {
  for (int64_t l = 0; l < lines; ++l) {
    text += "ObjectTemplate.setting" + std::to_string(l) + " " + std::to_string(rng.Next() % 1000) + "\n";
  }
}

// The object templates of one object folder, written into its text slots
// (files of its own sort, in the order of the folder's files): the first
// is the folder's .con, which creates the geometry template of every mesh
// in Meshes/ below it, an object template naming each, and one or two
// collision templates, and includes the second, a .tweak with each mesh's
// LOD distances; the third, and now and then the fourth, is a collision
// mesh those templates name. The other slots are .con and .tweak files of
// settings lines. One mesh in a hundred is named by no template, and one
// in a hundred has a distance for a LOD it does not have.
void WriteObjectTemplates(const fs::path& folder, const std::string& object, const std::vector<ObjectMesh>& meshes,
                          const std::vector<std::string>& slots, Rng& rng) {
  const auto write = [](const fs::path& path, const std::string& text) {
    testing::WriteFile(path.string(), std::vector<uint8_t>(text.begin(), text.end()));
  };
  const size_t collisions = slots.size() < 3 ? 0 : slots.size() > 3 && rng.Chance(0.5) ? 2 : 1;
  std::vector<std::string> collisionNames;
  for (size_t c = 0; c < collisions; ++c) collisionNames.push_back(object + (c == 0 ? "" : "_part"));

  std::string con = "rem " + object + ": geometry, collision and object templates\n";
  std::string tweak = "rem " + object + ": LOD distances\n";
  for (const std::string& c : collisionNames) con += "CollisionManager.createTemplate " + c + "\n";
  for (size_t m = 0; m < meshes.size(); ++m) {
    const ObjectMesh& mesh = meshes[m];
    if (rng.Chance(0.01)) continue;  // a mesh no template names
    con += "GeometryTemplate.create " + std::string(DisplayNameOf(mesh.kind)) + " " + mesh.name + "\n";
    con += "ObjectTemplate.create SimpleObject " + mesh.name + "\n";
    con += "ObjectTemplate.geometry " + mesh.name + "\n";
    if (m < collisionNames.size()) con += "ObjectTemplate.collisionMesh " + collisionNames[m] + "\n";
    AddFiller(con, rng, rng.Between(1, 6));
    tweak += "GeometryTemplate.active " + mesh.name + "\n";
    for (size_t g = 0; g < mesh.lods.size(); ++g) {
      int64_t distance = 0;
      const size_t lods = mesh.lods[g] + (rng.Chance(0.01) ? 1 : 0);
      for (size_t l = 0; l < lods; ++l) {
        distance += rng.Between(15, 60);
        tweak += "GeometryTemplate.setSubGeometryLodDistance " + std::to_string(g) + " " + std::to_string(l) + " " +
                 std::to_string(distance) + "\n";
      }
    }
  }
  if (slots.size() >= 2) con += "include " + object + ".tweak\n";

  for (size_t k = 0; k < slots.size(); ++k) {
    if (k == 0) {
      write(folder / (object + ".con"), con);
    } else if (k == 1) {
      write(folder / (object + ".tweak"), tweak);
    } else if (k - 2 < collisions) {
      std::vector<uint8_t> bytes(static_cast<size_t>(rng.Between(1'000, 8'000)));
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng.Next() >> 56);
      testing::WriteFile((folder / "Meshes" / (collisionNames[k - 2] + ".collisionmesh")).string(), bytes);
    } else {
      std::string text;
      AddFiller(text, rng, rng.Between(5, 80));
      write(folder / (slots[k] + (rng.Chance(0.5) ? ".con" : ".tweak")), text);
    }
  }
}

// A mod as modders make them: of every six files one is a mesh of the kind;
// the others are small texts, small textures and meshes of the other two
// kinds. Each object folder holds its textures and object templates, and
// its meshes in Meshes/ below it, where its templates look for them; the
// mount lists at the top mount nothing, so the mod is seen whole.
void ModLike(const fs::path& root, Rng& rng, double scale, TreeSummary& summary) {
  const int64_t files = Scaled(36'000, scale);
  const int64_t folders = std::clamp<int64_t>(files / 60, 1, 600);
  std::vector<std::string> textures;
  for (const char* list : {"ClientArchives.con", "ServerArchives.con"}) {
    const std::string text = "rem the mod mounts no archives\n";
    testing::WriteFile((root / list).string(), std::vector<uint8_t>(text.begin(), text.end()));
  }
  for (int64_t f = 0; f < folders; ++f) {
    const std::string group = kGroups[static_cast<size_t>(f % 12)];
    const std::string object = Lower(group) + "_" + std::to_string(f / 12);
    const std::string rel = "Objects/" + group + "/" + object + "/";
    const int64_t first = files * f / folders;
    const int64_t last = files * (f + 1) / folders;
    std::vector<ObjectMesh> meshes;
    std::vector<std::string> slots;  // the names of the text files, written last
    for (int64_t i = first; i < last; ++i) {
      const std::string name = Lower(group) + "_" + std::to_string(i);
      const std::string base = rel + name;
      switch (i % 6) {
        case 0: {
          auto maps = [&](int, int, int) {
            std::vector<std::string> m;
            if (!textures.empty()) m.push_back(textures[static_cast<size_t>(rng.Between(0, static_cast<int64_t>(textures.size()) - 1))]);
            return m;
          };
          const MeshState mesh = SmallMesh(rng, maps);
          WriteMeshFile(root / (rel + "Meshes/" + name + ".staticmesh"), mesh, summary);
          meshes.push_back({name, MeshKind::Static, LodsOf(mesh)});
          break;
        }
        case 1:
        case 2: {
          const std::string path = base + (i % 6 == 1 ? "_c.dds" : "_n.dds");
          WriteTexture(root / path, rng.Between(1'000, 64'000), rng);
          textures.push_back(path);
          summary.textureFiles += 1;
          break;
        }
        case 3: slots.push_back(name); break;
        default: {
          const MeshState mesh = SmallMesh(rng, [](int, int, int) { return std::vector<std::string>{}; });
          const MeshKind kind = i % 6 == 4 ? MeshKind::Bundled : MeshKind::Skinned;
          testing::WriteFile((root / (rel + "Meshes/" + name + "." + std::string(ExtensionOf(kind)))).string(),
                             testing::WriteMesh(mesh, kind));
          meshes.push_back({name, kind, LodsOf(mesh)});
          break;
        }
      }
    }
    WriteObjectTemplates(root / rel, object, meshes, slots, rng);
  }
  summary.folders = folders;
}

TreeSummary WriteTree(const std::string& rootText, const TreeOptions& options) {
  if (!(options.scale > 0)) throw std::invalid_argument("scale must be above 0");
  const fs::path root(rootText);
  fs::create_directories(root);
  Rng rng(options.seed);
  TreeSummary summary;
  switch (options.shape) {
    case Shape::ManySmall: ManySmall(root, rng, options.scale, summary); break;
    case Shape::FewLarge: FewLarge(root, rng, options.scale, summary); break;
    case Shape::TextureHeavy: TextureHeavy(root, rng, options.scale, summary); break;
    case Shape::ManyFolders: ManyFolders(root, rng, options.scale, summary); break;
    case Shape::ModLike: ModLike(root, rng, options.scale, summary); break;
  }
  return summary;
}

}  // namespace vellmark::bench
