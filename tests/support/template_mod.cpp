/*
 * Builds a small mod of numbered objects in memory, then puts it on disk as loose files or as two
 * stored archives. One loop makes each object's template text, meshes and texture, and records the
 * expected finding in the same pass, so the text and the recorded line numbers must change
 * together. Templates and content gather in two maps keyed by path, which lets both layouts be
 * written from the same bytes.
 */
#include "support/template_mod.h"

#include <cstdio>
#include <map>

#include "support/mesh_writer.h"
#include "support/zip_writer.h"

namespace vellmark::testing {

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string NameOf(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "obj_%03d", i);
  return name;
}

// Every object's mesh: one geom of two LODs with one material naming its
// texture; clean, so that only the planted faults are found.
std::vector<uint8_t> ObjectMesh(const std::string& texture) {
  // LodOf gives one material by default, so index 0 exists in both LODs. The LODs are numbered 0
  // and 1, which the distance lines in the .tweak rely on.
  LodDesc first = LodOf(100), second = LodOf(50);
  first[0].maps = {texture};
  second[0].maps = {texture};
  return WriteMesh(MakeMesh(11, {{first, second}}), MeshKind::Static);
}

// The fault an object holds: one of each kind in every 50 objects.
enum Fault {
  // The values are matched against the object's index modulo 50, so they must stay below 50.
  // Objects 11 to 49 match no enumerator and stay without a fault.
  kNone,
  kMeshMissing = 1,
  kOtherKind,
  kCollisionMissing,
  kGeometryNotCreated,
  kCollisionNotCreated,
  kIncludeMissing,
  kLodOutOfRange,
  kLodShrinks,
  kUnusedMesh,
  kIncludeCycle,
};

}  // namespace

std::vector<PlantedFault> WriteTemplateMod(const std::string& root, const TemplateModShape& shape) {
  std::vector<PlantedFault> planted;
  // Files by their path below the top folder objects: the templates, and
  // the meshes, collision meshes and textures.
  std::map<std::string, std::vector<uint8_t>> templates, content;
  for (int i = 0; i < shape.objects; ++i) {
    const std::string name = NameOf(i);
    const std::string folder = "props/" + name + "/";
    // Object 51 gives 1 and so repeats the fault of object 1; 60 objects hold 19 faulty ones and
    // 21 planted entries, as kOtherKind plants two.
    const int fault = shape.faults ? i % 50 : kNone;
    const auto plant = [&](const char* check, const std::string& file, int line) {
      planted.push_back({check, folder + file, line});
    };
    const std::string mesh = "Meshes/" + name + ".staticmesh";
    // Each append is one line, and the switch below names lines by number: the rem is 1, the
    // geometry 2, the collision mesh 3, the two references 5 and 6, the includes 7 and 8.
    std::string con = "rem object " + name + "\n";
    con +=
        std::string("GeometryTemplate.create ") + (fault == kOtherKind ? "BundledMesh " : "StaticMesh ") + name + "\n";
    con += "CollisionManager.createTemplate " + name + "\n";
    con += "ObjectTemplate.create SimpleObject " + name + "\n";
    con += "ObjectTemplate.geometry " + (fault == kGeometryNotCreated ? "obj_" + name : name) + "\n";
    con += "ObjectTemplate.collisionMesh " + (fault == kCollisionNotCreated ? "nobody_" + name : name) + "\n";
    con += "include " + name + ".tweak\n";
    if (fault == kIncludeMissing) con += "include " + name + "_extra.tweak\n";
    std::string tweak = "GeometryTemplate.setSubGeometryLodDistance 0 0 30\n";
    // The LOD 1 distance is normally 80, above the 30 of LOD 0; 20 makes it fall below.
    tweak +=
        std::string("GeometryTemplate.setSubGeometryLodDistance 0 1 ") + (fault == kLodShrinks ? "20" : "80") + "\n";
    if (fault == kLodOutOfRange) tweak += "GeometryTemplate.setSubGeometryLodDistance 0 5 100\n";
    if (fault == kIncludeCycle) tweak += "include " + name + ".con\n";
    templates[folder + name + ".con"] = Bytes(con);
    templates[folder + name + ".tweak"] = Bytes(tweak);

    const std::string texture = "objects/" + folder + "textures/" + name + "_c.dds";
    if (fault != kMeshMissing) content[folder + mesh] = ObjectMesh(texture);
    if (fault != kCollisionMissing) content[folder + "Meshes/" + name + ".collisionmesh"] = Bytes("collision");
    if (fault == kUnusedMesh) content[folder + "Meshes/" + name + "_old.staticmesh"] = ObjectMesh(texture);
    // 128 bytes of header and 8 of filler, the size of the single DXT1 block of a 4x4 texture.
    content[folder + "textures/" + name + "_c.dds"] = DdsFile(DdsDesc{}, 136);

    switch (fault) {
      case kMeshMissing: plant("template-mesh", name + ".con", 2); break;
      // The template asks for a BundledMesh while the file on disk is a .staticmesh, so the
      // reference fails and the mesh is left unused: two findings from one fault.
      case kOtherKind:
        plant("template-mesh", name + ".con", 2);
        plant("unused-mesh", mesh, 0);
        break;
      case kCollisionMissing: plant("template-collision", name + ".con", 3); break;
      case kGeometryNotCreated: plant("template-geometry", name + ".con", 5); break;
      case kCollisionNotCreated: plant("template-collision-name", name + ".con", 6); break;
      case kIncludeMissing: plant("template-include", name + ".con", 8); break;
      case kLodOutOfRange:
      case kLodShrinks: plant("lod-distance", mesh, 0); break;
      case kUnusedMesh: plant("unused-mesh", "Meshes/" + name + "_old.staticmesh", 0); break;
      case kIncludeCycle: plant("template-include", name + ".tweak", 3); break;
      default: break;
    }
  }

  if (shape.packed) {
    const auto zip = [](const std::map<std::string, std::vector<uint8_t>>& files) {
      std::vector<ZipEntrySpec> entries;
      for (const auto& [path, bytes] : files) entries.push_back({path, bytes, std::nullopt});
      return StoredZip(entries);
    };
    // Entry names carry no "objects/" because the mount point supplies it; the loose layout adds
    // that folder itself.
    WriteFile(root + "/objects_server.zip", zip(templates));
    WriteFile(root + "/objects_client.zip", zip(content));
    WriteFile(root + "/ServerArchives.con", Bytes("fileManager.mountArchive objects_server.zip Objects\n"));
    WriteFile(root + "/ClientArchives.con", Bytes("fileManager.mountArchive objects_client.zip Objects\n"));
  } else {
    for (const auto& files : {templates, content}) {
      for (const auto& [path, bytes] : files) WriteFile(root + "/objects/" + path, bytes);
    }
    // Lists that mount nothing: the mod is all there is to see.
    WriteFile(root + "/ServerArchives.con", {});
    WriteFile(root + "/ClientArchives.con", {});
  }
  return planted;
}

}  // namespace vellmark::testing
