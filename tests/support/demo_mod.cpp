#include "support/demo_mod.h"

#include <bit>
#include <cmath>
#include <string_view>

#include "support/mesh_writer.h"
#include "support/temp_tree.h"

namespace vellmark::testing {

namespace {

void Put(const std::string& root, const std::string& relative, const std::vector<uint8_t>& bytes) {
  WriteFile(root + "/" + relative, bytes);
}

// A LOD of `polys` polygons over `mats` materials, each naming `maps`.
LodDesc LodWith(int32_t polys, int mats, const std::vector<std::string>& maps) {
  LodDesc lod = LodOf(polys, mats);
  for (size_t i = 0; i < lod.size(); ++i) {
    lod[i].matu2 = static_cast<int16_t>(i);
    lod[i].matu3 = 1;
    lod[i].maps = maps;
  }
  return lod;
}

}  // namespace

void WriteDemoMod(const std::string& root) {
  const std::string houseC = "objects/buildings/textures/house_c.dds";
  const std::string houseN = "Objects/Buildings/Textures/House_N.dds";  // cased unlike the file

  // Textures: 8192 + 4096 bytes, and one for the lamp; DDS files with all
  // their mip levels and a few bytes to spare.
  Put(root, "objects/buildings/textures/house_c.dds", DdsFile({64, 64, 7, "DXT5"}, 8192));
  Put(root, "objects/buildings/textures/house_n.dds", DdsFile({64, 64, 7, "DXT1"}, 4096));
  Put(root, "objects/props/textures/lamp_c.dds", DdsFile({32, 32, 6, "DXT1"}, 2048));

  // A clean house: LODs shrink, few draw calls, textures named twice (counted once).
  {
    MeshState m = MakeMesh(11, {{LodWith(1200, 2, {houseC, houseN}), LodWith(600, 2, {houseC, houseN}),
                                 LodWith(200, 1, {houseC})}});
    Put(root, "objects/buildings/house.staticmesh", WriteMesh(m, MeshKind::Static));
    // The same house cut short, inside the texture path of its third
    // material from the end: it fails to load.
    std::vector<uint8_t> bytes = WriteMesh(m, MeshKind::Static);
    bytes.resize(bytes.size() - 573);
    Put(root, "objects/buildings/house_broken.staticmesh", bytes);
  }
  // A tower whose second LOD keeps the first one's polygons.
  Put(root, "objects/buildings/tower.staticmesh",
      WriteMesh(MakeMesh(11, {{LodWith(800, 1, {houseC}), LodWith(800, 1, {houseC}), LodWith(250, 1, {houseC})}}),
                MeshKind::Static));
  // A barrel whose LODs are mixed up, with too many draw calls for its size.
  Put(root, "objects/props/barrel.staticmesh",
      WriteMesh(MakeMesh(10, {{LodWith(150, 1, {}), LodWith(200, 3, {})}}), MeshKind::Static));
  // A crate with three NaN vertex floats, and three other NaNs and
  // infinities that the nan check does not count and nonfinite does.
  {
    MeshState m = MakeMesh(11, {{LodWith(500, 1, {}), LodWith(100, 1, {})}}, 4, 32);
    const float nan = std::bit_cast<float>(0xFFC00000u);
    m.vertdata[1] = nan;
    m.vertdata[9] = nan;
    m.vertdata[30] = nan;
    m.vertdata[2] = std::bit_cast<float>(0x7FC00000u);
    m.vertdata[3] = std::bit_cast<float>(0xFFC00001u);
    m.vertdata[4] = std::bit_cast<float>(0xFF800000u);
    Put(root, "objects/props/crate.staticmesh", WriteMesh(m, MeshKind::Static));
  }
  // A lamp naming one texture that exists and one that does not.
  Put(root, "objects/props/lamp.staticmesh",
      WriteMesh(MakeMesh(11, {{LodWith(400, 1, {"objects/props/textures/lamp_c.dds",
                                                "objects/props/textures/lamp_missing.dds"}),
                               LodWith(100, 1, {})}}),
                MeshKind::Static));
  // A rock whose last LOD is not reduced enough.
  Put(root, "objects/props/rock.staticmesh",
      WriteMesh(MakeMesh(11, {{LodWith(400, 1, {}), LodWith(300, 1, {})}}), MeshKind::Static));

  // A bundled mesh and a skinned one, for the other kinds.
  {
    MeshState m = MakeMesh(11, {{LodWith(900, 2, {houseC}), LodWith(300, 1, {houseC})}});
    m.geoms[0].lods[0].nodenum = 3;  // a bundled mesh stores no node data
    Put(root, "objects/vehicles/jeep.bundledmesh", WriteMesh(m, MeshKind::Bundled));
  }
  {
    MeshState m = MakeMesh(11, {{LodWith(2000, 3, {houseN}), LodWith(900, 1, {})}});
    Rig rig;
    rig.bones.resize(2);
    rig.bones[0].boneid = 7;
    rig.bones[1].boneid = 8;
    m.geoms[0].lods[0].rigs = {rig, Rig{}};
    Put(root, "objects/soldiers/soldier.skinnedmesh", WriteMesh(m, MeshKind::Skinned));
  }

  // Entries the walk passes over: a hidden folder, and the readme below.
  // What each mesh shows; the walk passes over it as another kind of file.
  const std::string_view readme = R"(The Vellmark demo mod: one mesh for each kind of finding. Scan it with
"vellmark-scan examples/demo-mod" (static meshes), "--type bundledmesh" or
"--type skinnedmesh", or type this folder as the window's Mod Path.

objects/buildings/house.staticmesh         clean: its LODs shrink, few draw
    calls; names its two textures in several LODs, the normal map in a case
    unlike the file's (each path counts once: TexMem 12288)
objects/buildings/house_broken.staticmesh  the house cut in half: unreadable,
    "string length 38 does not fit in the 31 bytes left at offset 7735"
objects/buildings/tower.staticmesh         duplicate: LOD 1 keeps LOD 0's 800
    polygons; names the house's colour texture (TexMem 8192)
objects/props/barrel.staticmesh            mixup: LOD 1 has more polygons than
    LOD 0; drawcalls: 3 materials for 200 polygons (2 allowed); version 10
objects/props/crate.staticmesh             NaNs (3): three vertex floats are
    the processor's NaN; nonfinite (3): three more are another NaN, a NaN
    with a further bit set and minus infinity
objects/props/lamp.staticmesh              clean; names one texture that is
    there (TexMem 2048) and one that is missing (listed in JSON)
objects/props/rock.staticmesh              polycount: the last LOD keeps 300
    of LOD 0's 400 polygons (at most 200 allowed)
objects/vehicles/jeep.bundledmesh          a clean bundled mesh
objects/soldiers/soldier.skinnedmesh       a clean skinned mesh, with bones
.hidden/secret.staticmesh                  in a hidden folder: never listed

The textures are filler bytes of the right length, not images. The files are
written by build/bin/make-demo-mod FOLDER (tests/support/demo_mod.cpp).
)";
  Put(root, "readme.txt", std::vector<uint8_t>(readme.begin(), readme.end()));
  Put(root, ".hidden/secret.staticmesh", WriteMesh(MakeMesh(11, {{LodWith(10, 1, {})}}), MeshKind::Static));
}

}  // namespace vellmark::testing
