// The object templates: what the reader takes from a mod's template files,
// and the checks over it and the meshes found.

#include "analysis/object_templates.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "analysis/mount_lists.h"
#include "platform/archive_file_system.h"
#include "support/temp_tree.h"
#include "support/zip_writer.h"

namespace vellmark {
namespace {

using testing::StoredZip;
using testing::TempTree;
using testing::ZipEntrySpec;

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A generated mod: files below the mod root by path ("objects/a/a.con"),
// and the entries of one archive mounted at Objects (ServerArchives.con).
struct Mod {
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> archived{};
};

// The mod written into a temporary tree and read.
class ReadMod {
 public:
  explicit ReadMod(const Mod& mod) : archives_(NativeFileSystem()) {
    for (const auto& [path, text] : mod.files) tree_.File("mod/" + path, Bytes(text));
    if (!mod.archived.empty()) {
      std::vector<ZipEntrySpec> entries;
      for (const auto& [path, text] : mod.archived) entries.push_back({path, Bytes(text), std::nullopt});
      tree_.File("mod/objects_server.zip", StoredZip(entries));
      tree_.File("mod/ServerArchives.con", Bytes("fileManager.mountArchive objects_server.zip Objects\n"));
    }
    root_ = tree_.Path("mod");
    const MountLists lists = ReadMountLists(NativeFileSystem(), root_);
    templates_ = ReadObjectTemplates({NativeFileSystem(), root_, ArchivesAtObjects(archives_, lists)});
  }
  const ObjectTemplates& Templates() const { return templates_; }
  const std::string& Root() const { return root_; }

 private:
  TempTree tree_;
  ArchiveFileSystem archives_;
  std::string root_;
  ObjectTemplates templates_;
};

std::string FileName(const ObjectTemplates& t, const TemplatePlace& at) {
  const std::string& path = t.files.at(at.file).gamePath;
  return path.substr(path.find_last_of('/') + 1);
}

std::string At(const ObjectTemplates& t, const TemplatePlace& at) {
  return " @" + FileName(t, at) + ":" + std::to_string(at.line) + (at.inIfBlock ? " if" : "");
}

// What the reader took, one line each.
std::vector<std::string> Summary(const ObjectTemplates& t) {
  std::vector<std::string> out;
  for (const GeometryTemplate& g : t.geometries) {
    out.push_back("geometry " + g.name + " " + g.kind + " " + g.mesh + (g.found ? " found" : " missing") +
                  (g.otherKind ? " other " + std::string(ExtensionOf(*g.otherKind)) : "") + At(t, g.at));
  }
  for (const CollisionTemplate& c : t.collisions) {
    out.push_back("collision " + c.name + " " + c.mesh + (c.found ? " found" : " missing") + At(t, c.at));
  }
  for (const TemplateReference& r : t.references) {
    out.push_back(std::string(r.kind == TemplateReference::Kind::Geometry ? "uses geometry " : "uses collision ") +
                  r.name + At(t, r.at));
  }
  for (const LodDistanceSetting& d : t.lodDistances) {
    out.push_back("lod " + d.geometry + " " + std::to_string(d.geom) + " " + std::to_string(d.lod) + " " +
                  d.distanceText + At(t, d.at));
  }
  for (const IncludeProblem& p : t.includes) {
    const char* fault = p.fault == IncludeFault::Cycle     ? "cycle "
                        : p.fault == IncludeFault::TooDeep ? "too deep "
                                                           : "not found ";
    out.push_back(std::string("include ") + fault + p.named + At(t, p.at));
  }
  return out;
}

// A chain of files each including the next: a.con, then 1.inc, 2.inc, ...
Mod Chain(int files) {
  Mod mod;
  mod.files["objects/deep/a.con"] = "include 1.inc\n";
  for (int i = 1; i < files; ++i) {
    mod.files["objects/deep/" + std::to_string(i) + ".inc"] = "include " + std::to_string(i + 1) + ".inc\n";
  }
  return mod;
}

TEST(ObjectTemplates, ReadsWhatTheCommandsName) {
  struct Case {
    const char* name;
    Mod mod;
    std::vector<std::string> summary;
  };
  const Case cases[] = {
      {"the example: the active template carries into the included file",
       {{{"objects/props/crate_01/crate_01.con",
          "rem a crate\nGeometryTemplate.create StaticMesh crate_01\nCollisionManager.createTemplate crate_01\n"
          "ObjectTemplate.create SimpleObject crate_01\nObjectTemplate.geometry crate_01\n"
          "ObjectTemplate.collisionMesh crate_01\ninclude crate_01.tweak\n"},
         {"objects/props/crate_01/crate_01.tweak",
          "GeometryTemplate.setSubGeometryLodDistance 0 0 30\nGeometryTemplate.setSubGeometryLodDistance 0 1 65\n"
          "ObjectTemplate.activeSafe SimpleObject crate_01\n"},
         {"objects/props/crate_01/Meshes/crate_01.staticmesh", "m"},
         {"objects/props/crate_01/Meshes/crate_01.collisionmesh", "c"}}},
       {"geometry crate_01 StaticMesh objects/props/crate_01/Meshes/crate_01.staticmesh found @crate_01.con:2",
        "collision crate_01 objects/props/crate_01/Meshes/crate_01.collisionmesh found @crate_01.con:3",
        "uses geometry crate_01 @crate_01.con:5", "uses collision crate_01 @crate_01.con:6",
        "lod crate_01 0 0 30 @crate_01.tweak:1", "lod crate_01 0 1 65 @crate_01.tweak:2"}},
      {"rem lines and blocks, in any case",
       {{{"objects/a/a.con",
          "rem GeometryTemplate.create StaticMesh r1\nREM\tGeometryTemplate.create StaticMesh r2\n"
          "beginRem\nGeometryTemplate.create StaticMesh r3\nENDREM\nGeometryTemplate.create StaticMesh a\n"
          "BEGINREM notes\n  ObjectTemplate.geometry r4\n"}}},
       {"geometry a StaticMesh objects/a/Meshes/a.staticmesh missing @a.con:6"}},
      {"commands, kinds and paths in any case, either separator",
       {{{"Objects/Vehicles/Tank/tank.con",
          "GEOMETRYTEMPLATE.CREATE bundledMESH Tank\ngeometrytemplate.create SkinnedMesh Crew\n"
          "Include sub\\Tank.Tweak\n"},
         {"Objects/Vehicles/Tank/SUB/tank.tweak", "objecttemplate.SETCOLLISIONMESH tank_col\n"},
         {"Objects/Vehicles/Tank/meshes/TANK.BundledMesh", "m"}}},
       {"geometry Tank bundledMESH Objects/Vehicles/Tank/Meshes/Tank.bundledmesh found @tank.con:1",
        "geometry Crew SkinnedMesh Objects/Vehicles/Tank/Meshes/Crew.skinnedmesh missing @tank.con:2",
        "uses collision tank_col @tank.tweak:1"}},
      {"CRLF, CR and a last line without its end",
       {{{"objects/a/a.con",
          "rem\r\nGeometryTemplate.create StaticMesh a\r\n\r\nObjectTemplate.geometry b\rObjectTemplate.geometry "
          "c\r\n\nObjectTemplate.geometry d"}}},
       {"geometry a StaticMesh objects/a/Meshes/a.staticmesh missing @a.con:2", "uses geometry b @a.con:4",
        "uses geometry c @a.con:5", "uses geometry d @a.con:7"}},
      {"run replaces v_argN in the file it runs; include passes them on",
       {{{"objects/props/box/box.con", "run ../common/make.inc box 30 \"a b\"\nrun ../common/make.inc lid\n"},
         {"objects/props/common/make.inc",
          "GeometryTemplate.create StaticMesh v_arg1\nGeometryTemplate.setSubGeometryLodDistance 0 0 v_arg2\n"
          "include more.inc\n"},
         {"objects/props/common/more.inc", "ObjectTemplate.geometry V_ARG1_v_arg3_v_arg9_v_arg\n"}}},
       {"geometry box StaticMesh objects/props/common/Meshes/box.staticmesh missing @make.inc:1",
        "geometry lid StaticMesh objects/props/common/Meshes/lid.staticmesh missing @make.inc:1",
        "uses geometry box_a b__v_arg @more.inc:1", "uses geometry lid___v_arg @more.inc:1",
        "lod box 0 0 30 @make.inc:2"}},
      {"every branch of an if block is read and marked, into the files it includes",
       {{{"objects/a/a.con",
          "if v_arg1 == 1\nGeometryTemplate.create StaticMesh a\n  if x\n  elseIf y\n  endIf\n"
          "elseIf v_arg1 == 2\ninclude b.inc\nelse\nObjectTemplate.geometry c\nendIf\n"
          "GeometryTemplate.create StaticMesh d\nendIf\n"},
         {"objects/a/b.inc", "GeometryTemplate.create StaticMesh b\n"}}},
       {"geometry a StaticMesh objects/a/Meshes/a.staticmesh missing @a.con:2 if",
        "geometry b StaticMesh objects/a/Meshes/b.staticmesh missing @b.inc:1 if",
        "geometry d StaticMesh objects/a/Meshes/d.staticmesh missing @a.con:11", "uses geometry c @a.con:9 if"}},
      {"a cycle is not entered again; a file not found; the same file twice is no cycle",
       {{{"objects/a/a.con", "include b.inc\ninclude b.inc\ninclude nothere.inc\ninclude ../../../up.inc\n"},
         {"objects/a/b.inc", "include A.CON\nGeometryTemplate.create StaticMesh b\n"}}},
       {"geometry b StaticMesh objects/a/Meshes/b.staticmesh missing @b.inc:2", "include cycle A.CON @b.inc:1",
        "include not found nothere.inc @a.con:3", "include not found ../../../up.inc @a.con:4"}},
      {"nesting stops at the depth limit", Chain(40), {"include too deep 32.inc @31.inc:1"}},
      {"other .con files are no templates; a .tweak is read only when included",
       {{{"ClientArchives.con", "GeometryTemplate.create StaticMesh list\n"},
         {"levels/x/init.con", "GeometryTemplate.create StaticMesh level\n"},
         {"objects/a/alone.tweak", "GeometryTemplate.create StaticMesh tweak\n"},
         {"objects/a/a.CON", "GeometryTemplate.create StaticMesh a\ninclude ../../common/shared.inc\n"},
         {"common/shared.inc", "ObjectTemplate.geometry shared\n"}}},
       {"geometry a StaticMesh objects/a/Meshes/a.staticmesh missing @a.CON:1", "uses geometry shared @shared.inc:1"}},
      {"through an archive mounted at Objects, after the mod root",
       {{{"objects/props/crate/crate.con", "GeometryTemplate.create StaticMesh crate\ninclude crate.tweak\n"},
         {"objects/props/crate/Meshes/crate.staticmesh", "m"}},
        {{"props/crate/crate.tweak", "GeometryTemplate.setSubGeometryLodDistance 0 0 50\n"},
         {"props/crate/crate.con", "GeometryTemplate.create StaticMesh shadowed\n"},
         {"props/barrel/barrel.con", "GeometryTemplate.create StaticMesh barrel\n"},
         {"props/barrel/meshes/barrel.staticmesh", "m"}}},
       {"geometry crate StaticMesh objects/props/crate/Meshes/crate.staticmesh found @crate.con:1",
        "geometry barrel StaticMesh Objects/props/barrel/Meshes/barrel.staticmesh found @barrel.con:1",
        "lod crate 0 0 50 @crate.tweak:1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadMod mod(c.mod);
    EXPECT_EQ(Summary(mod.Templates()), c.summary);
  }
}

TEST(ObjectTemplates, FilesAreListedAsRowsShowThem) {
  const ReadMod mod({{{"objects/a/a.con", "include b.inc\n"}, {"objects/a/b.inc", "rem\n"}},
                     {{"x/x.con", "GeometryTemplate.create StaticMesh x\n"}}});
  const ObjectTemplates& t = mod.Templates();
  ASSERT_EQ(t.files.size(), 3u);
  EXPECT_EQ(t.files[0].path, mod.Root() + "\\objects\\a\\a.con");
  EXPECT_EQ(t.files[0].gamePath, "objects/a/a.con");
  EXPECT_EQ(t.files[0].length, 14);
  EXPECT_EQ(t.files[1].path, mod.Root() + "\\objects\\a\\b.inc");
  EXPECT_EQ(t.files[2].path, mod.Root() + "\\objects_server.zip\\x\\x.con");
  EXPECT_EQ(t.files[2].gamePath, "Objects/x/x.con");
  EXPECT_EQ(t.ObjectsKeyOf(mod.Root() + "\\Objects\\A\\Meshes\\a.staticmesh"), "objects/a/meshes/a.staticmesh");
  EXPECT_EQ(t.ObjectsKeyOf(mod.Root() + "/objects_server.zip\\x\\Meshes\\x.staticmesh"),
            "objects/x/meshes/x.staticmesh");
  EXPECT_EQ(t.ObjectsKeyOf(mod.Root() + "\\levels\\a.staticmesh"), std::nullopt);
}

TEST(ObjectTemplates, ALineLongerThanTheLimitKeepsItsStart) {
  std::string text = "GeometryTemplate.create StaticMesh " + std::string(kTemplateLineLimit, 'a') + "\n";
  text += "ObjectTemplate.geometry b\n";
  const ReadMod mod({{{"objects/a/a.con", text}}});
  const ObjectTemplates& t = mod.Templates();
  ASSERT_EQ(t.geometries.size(), 1u);
  EXPECT_EQ(t.geometries[0].name.size(), kTemplateLineLimit - 35);
  ASSERT_EQ(t.references.size(), 1u);
  EXPECT_EQ(t.references[0].at.line, 2);
}

}  // namespace
}  // namespace vellmark
