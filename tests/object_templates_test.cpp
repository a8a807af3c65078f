// The object templates: what the reader takes from a mod's template files,
// and the checks over it and the meshes found.

#include "analysis/object_templates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "analysis/findings.h"
#include "analysis/mount_lists.h"
#include "platform/archive_file_system.h"
#include "support/temp_tree.h"
#include "support/zip_writer.h"
#include "util/path.h"
#include "util/text.h"

namespace vellmark {
namespace {

using testing::StoredZip;
using testing::TempTree;
using testing::ZipEntrySpec;

// A plain copy with no terminator added, so lengths the reader reports can be compared with the
// size of the text.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A generated mod: files below the mod root by path ("objects/a/a.con"),
// and the entries of one archive mounted at Objects (ServerArchives.con).
struct Mod {
  // Written below game/mods/m exactly as spelled, so a case can put
  // "Objects/Vehicles/Tank/SUB/tank.tweak" on disk and test how the reader deals with letter case.
  std::map<std::string, std::string> files;
  // Keys start below the mount point, not at the mod root: "props/crate/crate.con" here is found
  // as Objects/props/crate/crate.con. An empty map leaves out both the archive and its mount line.
  // The same holds for the two maps below.
  std::map<std::string, std::string> archived{};
  std::map<std::string, std::string> clientArchived{};  // objects_client.zip (ClientArchives.con)
  // base_objects.zip in the game's folder, two levels above the mod root
  // (ClientArchives.con too).
  std::map<std::string, std::string> gameArchived{};
};

// The mod written into a temporary tree and read.
class ReadMod {
 public:
  // The tree is finished before anything is read: the mount lists name the archives, and the
  // templates are read through the mod root and those archives together. A test that changes its
  // Mod afterwards must build a new ReadMod to see the change.
  explicit ReadMod(const Mod& mod) : archives_(NativeFileSystem()) {
    for (const auto& [path, text] : mod.files) tree_.File("game/mods/m/" + path, Bytes(text));
    // Both client archives are mounted from the same ClientArchives.con, so their lines are
    // gathered here and the file is written once, objects_client.zip before base_objects.zip.
    std::string client;
    if (!mod.archived.empty()) {
      std::vector<ZipEntrySpec> entries;
      for (const auto& [path, text] : mod.archived) entries.push_back({path, Bytes(text), std::nullopt});
      tree_.File("game/mods/m/objects_server.zip", StoredZip(entries));
      tree_.File("game/mods/m/ServerArchives.con", Bytes("fileManager.mountArchive objects_server.zip Objects\n"));
    }
    if (!mod.clientArchived.empty()) {
      std::vector<ZipEntrySpec> entries;
      for (const auto& [path, text] : mod.clientArchived) entries.push_back({path, Bytes(text), std::nullopt});
      tree_.File("game/mods/m/objects_client.zip", StoredZip(entries));
      client += "fileManager.mountArchive objects_client.zip Objects\n";
    }
    if (!mod.gameArchived.empty()) {
      std::vector<ZipEntrySpec> entries;
      for (const auto& [path, text] : mod.gameArchived) entries.push_back({path, Bytes(text), std::nullopt});
      tree_.File("game/base_objects.zip", StoredZip(entries));
      // The list names the archive without a path although the file lies in game/, two levels
      // above game/mods/m; finding it there is part of what the tests rely on.
      client += "fileManager.mountArchive base_objects.zip Objects\n";
    }
    // With neither client archive given there is no ClientArchives.con, just as a Mod without
    // server entries has no ServerArchives.con.
    if (!client.empty()) tree_.File("game/mods/m/ClientArchives.con", Bytes(client));
    // Makes the root exist even for a Mod whose maps are all empty, where nothing above has
    // written into it.
    tree_.Folder("game/mods/m");
    root_ = tree_.Path("game/mods/m");
    // The lists come first because the next two calls both take them: one to find the archives
    // mounted at Objects, the other to tell whether everything mounted can be seen.
    const MountLists lists = ReadMountLists(NativeFileSystem(), root_);
    templates_ = ReadObjectTemplates({NativeFileSystem(), root_, ArchivesAtObjects(archives_, lists, root_)});
    seesWhole_ = MountedTextures(archives_, lists).SeesWhole();
  }
  bool SeesWhole() const { return seesWhole_; }
  const ObjectTemplates& Templates() const { return templates_; }
  const std::string& Root() const { return root_; }

  // The meshes of the given kinds, as a scan would find them (every geom
  // with the LODs lods gives for its file name, else one geom of 2 LODs),
  // and the checks run over them.
  TemplateFindings Check(const Mod& mod, MeshKindSet kinds, bool seesWhole,
                         const std::map<std::string, std::vector<int32_t>>& lods = {}) {
    // Check may run several times on one ReadMod. Without this, the meshes of the earlier run
    // would be checked again, doubling the unused ones and shifting the indices the findings
    // carry.
    meshes_.clear();
    // Turns one file of the mod into a mesh row. The parameter shown is the place the path is
    // below: the mod root itself, or an archive's path as a row writes it.
    const auto add = [&](const std::string& shown, const std::string& path, const std::string& text) {
      const std::string name = path.substr(path.find_last_of('/') + 1);
      // The extension is lowered first because cases spell it as in "TANK.BundledMesh". A file
      // with no mesh kind, such as a .con, or with a kind outside kinds, gets no row.
      const std::optional<MeshKind> kind = KindOfExtension(LowerAscii(GetExtension(name)));
      if (!kind || !kinds.Has(*kind)) return;
      // Looked up by the bare file name in its exact case, so two meshes of the same name in
      // different folders would share their counts.
      const auto it = lods.find(name);
      std::string row = shown;
      // Joins the parts with backslashes: root plus "objects/a/b.staticmesh" becomes
      // root\objects\a\b.staticmesh, the form in which Templates().files gives its paths too.
      for (const std::string_view part : SplitAtSeparators(path)) row += "\\" + std::string(part);
      meshes_.push_back(
          {row, *kind, it == lods.end() ? std::vector<int32_t>{2} : it->second, static_cast<int64_t>(text.size())});
    };
    // The order fixes the index of each mesh, and with it the order of the mesh findings: loose
    // files, then the server archive, then the client archive, each by key. gameArchived is left
    // out, so meshes in the game's own archive have no rows and can't be reported.
    for (const auto& [path, text] : mod.files) add(root_, path, text);
    for (const auto& [path, text] : mod.archived) add(root_ + "\\objects_server.zip", path, text);
    for (const auto& [path, text] : mod.clientArchived) add(root_ + "\\objects_client.zip", path, text);
    // The findings refer to templates and meshes by index into templates_ and meshes_, so they are
    // good for this object and until the next Check.
    return CheckTemplates({templates_, meshes_, kinds, seesWhole});
  }
  // A reference, which the tests depend on: in Shown(Templates(), Meshes(), Check(...)) the
  // arguments may be evaluated in either order, and Shown still sees the rows that Check has just
  // filled in.
  const std::vector<TemplateMesh>& Meshes() const { return meshes_; }

 private:
  // Declared first, so it is destroyed last, after the archive reader and the results made from
  // its files.
  TempTree tree_;
  ArchiveFileSystem archives_;
  std::string root_;
  ObjectTemplates templates_;
  std::vector<TemplateMesh> meshes_;
  bool seesWhole_ = false;
};

// The last component of the game path. A path without a slash comes back whole, since npos + 1 is
// 0; an index outside files makes at() throw, which fails the test.
std::string FileName(const ObjectTemplates& t, const TemplatePlace& at) {
  const std::string& path = t.files.at(at.file).gamePath;
  return path.substr(path.find_last_of('/') + 1);
}

// A suffix with its own leading space, as in " @crate_01.tweak:1", or " @a.con:2 if" for a command
// inside an if block. Line numbers count from 1.
std::string At(const ObjectTemplates& t, const TemplatePlace& at) {
  return " @" + FileName(t, at) + ":" + std::to_string(at.line) + (at.inIfBlock ? " if" : "");
}

// What the reader took, one line each.
std::vector<std::string> Summary(const ObjectTemplates& t) {
  // Grouped by kind, not by place: geometries, collisions, references, LOD distances, include
  // problems. A comparison therefore checks the order within a group, but not how commands of
  // different groups were interleaved in a file.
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
    // The last branch takes whatever is not one of the three faults named, so a new IncludeFault
    // would be shown as "not found" until it gets a branch here.
    const char* fault = p.fault == IncludeFault::Cycle     ? "cycle "
                        : p.fault == IncludeFault::TooDeep ? "too deep "
                        : p.fault == IncludeFault::TooMany ? "too many "
                                                           : "not found ";
    out.push_back(std::string("include ") + fault + p.named + At(t, p.at));
  }
  return out;
}

// A chain of files each including the next: a.con, then 1.inc, 2.inc, ...
Mod Chain(int files) {
  // Chain(n) makes n files, a.con and 1.inc to (n-1).inc. The last one includes n.inc, which does
  // not exist, so a chain short enough to be read to its end would report a file not found. With
  // 33 or more files the depth limit is met first: a.con and 1.inc to 31.inc are 32 open files,
  // and 32.inc is refused.
  Mod mod;
  mod.files["objects/deep/a.con"] = "include 1.inc\n";
  for (int i = 1; i < files; ++i) {
    mod.files["objects/deep/" + std::to_string(i) + ".inc"] = "include " + std::to_string(i + 1) + ".inc\n";
  }
  return mod;
}

// The example's crate, whole: its template, its tweak file and its meshes.
Mod Crate() {
  return {{{"objects/props/crate_01/crate_01.con",
            "rem a crate\nGeometryTemplate.create StaticMesh crate_01\nCollisionManager.createTemplate crate_01\n"
            "ObjectTemplate.create SimpleObject crate_01\nObjectTemplate.geometry crate_01\n"
            "ObjectTemplate.collisionMesh crate_01\ninclude crate_01.tweak\n"},
           {"objects/props/crate_01/crate_01.tweak",
            "GeometryTemplate.setSubGeometryLodDistance 0 0 30\nGeometryTemplate.setSubGeometryLodDistance 0 1 65\n"
            "ObjectTemplate.activeSafe SimpleObject crate_01\n"},
           {"objects/props/crate_01/Meshes/crate_01.staticmesh", "mesh"},
           {"objects/props/crate_01/Meshes/crate_01.collisionmesh", "collision"}}};
}

// Each case is written out, read and compared as a whole Summary, so a command that should have
// been skipped fails the test as surely as one that was missed.
TEST(ObjectTemplates, ReadsWhatTheCommandsName) {
  struct Case {
    const char* name;
    Mod mod;
    std::vector<std::string> summary;
  };
  const Case cases[] = {
      {"the example: the active template carries into the included file",
       Crate(),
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
    // A new tree for each case, so files of an earlier case can't be found by the includes of a
    // later one.
    const ReadMod mod(c.mod);
    EXPECT_EQ(Summary(mod.Templates()), c.summary);
  }
}

TEST(ObjectTemplates, RunsThatMultiplyTheirArgumentsStopAtTheIncludeLimit) {
  // Each file runs the next twice with other arguments: 2^13 runs in all,
  // of which the first 4096 (1.inc and the tree below its first line) are
  // followed.
  Mod mod;
  // The first run hands down "x"; each level below adds a or b to it, so no two runs of the same
  // file have the same argument.
  mod.files["objects/m/m.con"] = "run 1.inc x\n";
  for (int i = 1; i <= 13; ++i) {
    // In "v_arg1a" the argument's name ends at the digit and the a is kept: x becomes xa, then xaa
    // and xab. The last file makes a reference of the name it gets, so the references count the
    // runs that reached the bottom.
    const std::string next =
        i == 13 ? "ObjectTemplate.geometry v_arg1\n"
                : "run " + std::to_string(i + 1) + ".inc v_arg1a\nrun " + std::to_string(i + 1) + ".inc v_arg1b\n";
    mod.files["objects/m/" + std::to_string(i) + ".inc"] = next;
  }
  const ReadMod read(mod);
  const ObjectTemplates& t = read.Templates();
  // Include problems come last in the Summary, so back() is the refused run. The runs followed are
  // 1.inc, then 2.inc to 13.inc under its first line: 1 + (2^12 - 1) = 4096. The second line of
  // 1.inc would be the next one.
  EXPECT_EQ(Summary(t).back(), "include too many 2.inc @1.inc:2");
  // One problem and no more, because the refused command is the last one left: the files further
  // down are finished, and m.con has a single line.
  EXPECT_EQ(t.includes.size(), 1u);
  // Half of the 2^12 leaves: the tree under the first 2.inc has 2^11 runs of 13.inc, each with a
  // name of its own.
  EXPECT_EQ(t.references.size(), 2048u);
  // m.con and the 13 included files. A file is listed once however many times it is run.
  EXPECT_EQ(t.files.size(), 14u);
}

TEST(ObjectTemplates, ManyFilesReadOnSeveralThreadsComeInTheWalksOrder) {
  Mod mod;
  for (int i = 0; i < 300; ++i) {
    // Counting from 1000 keeps the numbers at four digits, so name order is also number order and
    // index i can be compared directly below.
    const std::string name = "obj_" + std::to_string(1000 + i);
    const std::string folder = "objects/props/" + name + "/";
    mod.files[folder + name + ".con"] = "GeometryTemplate.create StaticMesh " + name + "\ninclude " + name + ".tweak\n";
    mod.files[folder + name + ".tweak"] = "GeometryTemplate.setSubGeometryLodDistance 0 0 " + std::to_string(i) + "\n";
    mod.files[folder + "Meshes/" + name + ".staticmesh"] = "mesh";
  }
  const ReadMod read(mod);
  const ObjectTemplates& t = read.Templates();
  // These three are ASSERT, not EXPECT, because the loop below indexes the vectors up to these
  // sizes.
  ASSERT_EQ(t.geometries.size(), 300u);
  ASSERT_EQ(t.lodDistances.size(), 300u);
  ASSERT_EQ(t.files.size(), 600u);
  for (int i = 0; i < 300; ++i) {
    const std::string name = "obj_" + std::to_string(1000 + i);
    EXPECT_EQ(t.geometries[i].name, name);
    EXPECT_TRUE(t.geometries[i].found) << name;
    EXPECT_EQ(t.lodDistances[i].distanceText, std::to_string(i));
    // Each .con file is followed at once by the tweak file it includes, so object i has files 2i
    // and 2i + 1, whichever thread read them.
    EXPECT_EQ(t.files[2 * i].gamePath, "objects/props/" + name + "/" + name + ".con");
    EXPECT_EQ(t.files[2 * i + 1].length,
              static_cast<int64_t>(mod.files["objects/props/" + name + "/" + name + ".tweak"].size()));
  }
}

// A file's first include problems are kept and the rest counted, however
// often the file is entered, from one .con file or several.
TEST(ObjectTemplates, IncludeProblemsPastTheFirstOfAFileAreCounted) {
  // The same line n times. Repeats within one file still count as separate problems, since each
  // stands on its own line.
  const auto lines = [](int n, const std::string& line) {
    std::string text;
    for (int i = 0; i < n; ++i) text += line;
    return text;
  };
  struct Case {
    const char* name;
    Mod mod;
    std::string file;  // the file counted
    // Counted over the whole mod, but in these cases the problems all lie in the one file named.
    size_t kept;       // problems kept in all
    int64_t notFound;
    // Problems of other kinds past the limit. Here they are cycles: a.con including itself.
    int64_t others;
  };
  // The first 100 problems of a file are kept. 60 pairs make 120 problems, so 50 pairs are kept
  // and 10 of each kind counted. Entered twice with 150 problems, a file keeps 100 and counts 50,
  // then counts the second 150 as well, giving 200. Below the limit a repeat of a kept problem is
  // dropped: with x the file has 40 problems, since x.inc exists; with y the same 40 add nothing,
  // and of the 110 new ones 60 are kept and 50 counted.
  const Case cases[] = {
      {"one file", {{{"objects/a/a.con", lines(150, "include nothere.inc\n")}}}, "objects/a/a.con", 100, 50, 0},
      {"not found and cycles, in order",
       {{{"objects/a/a.con", lines(60, "include nothere.inc\ninclude a.con\n")}}},
       "objects/a/a.con",
       100,
       10,
       10},
      {"a file entered from two .con files",
       {{{"objects/a/a.con", "include ../s/shared.inc\n"},
         {"objects/b/b.con", "include ../s/shared.inc\n"},
         {"objects/s/shared.inc", lines(150, "include nothere.inc\n")}}},
       "objects/s/shared.inc",
       100,
       200,
       0},
      {"a file entered twice from one",
       {{{"objects/a/a.con", "run ../s/shared.inc x\nrun ../s/shared.inc y\n"},
         {"objects/s/shared.inc", lines(150, "include nothere.inc\n")}}},
       "objects/s/shared.inc",
       100,
       200,
       0},
      {"a file entered again, some of its problems kept before",
       {{{"objects/a/a.con", "run ../s/shared.inc x\n"},
         {"objects/b/b.con", "run ../s/shared.inc y\n"},
         {"objects/s/x.inc", "rem\n"},
         {"objects/s/shared.inc", lines(40, "include nothere.inc\n") + lines(110, "include v_arg1.inc\n")}}},
       "objects/s/shared.inc",
       100,
       50,
       0},
      {"a file entered again before its count is reached",
       {{{"objects/a/a.con", "include ../s/shared.inc\n"},
         {"objects/b/b.con", "include ../s/shared.inc\n"},
         {"objects/s/shared.inc", lines(60, "include nothere_v_arg1.inc\n")}}},
       "objects/s/shared.inc",
       60,
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadMod read(c.mod);
    const ObjectTemplates& t = read.Templates();
    EXPECT_EQ(t.includes.size(), c.kept);
    // Searched by path, because the file counted is not at the same index in each case: a shared
    // file comes after the .con file that first enters it.
    const auto file =
        std::find_if(t.files.begin(), t.files.end(), [&](const TemplateFile& f) { return f.gamePath == c.file; });
    // Stops the test when the file was not read at all; the two lines below would otherwise
    // dereference end().
    ASSERT_NE(file, t.files.end());
    EXPECT_EQ(file->notFoundNotKept, c.notFound);
    EXPECT_EQ(file->othersNotKept, c.others);
  }
}

// The .con files are read on several threads, but a file entered from
// several of them (a shared include, another .con file) gives its commands
// once, at the index it has in the order the files were first read.
TEST(ObjectTemplates, FilesEnteredFromManyConFilesOnSeveralThreadsGiveEachCommandOnce) {
  Mod mod;
  mod.files["objects/p/shared/shared.inc"] = "ObjectTemplate.geometry shared\nGeometryTemplate.create StaticMesh s\n";
  for (int i = 0; i < 200; ++i) {
    const std::string name = "o_" + std::to_string(1000 + i);
    std::string text = "GeometryTemplate.create StaticMesh " + name + "\ninclude ../shared/shared.inc\n";
    // Each odd object also includes the .con file before it: o_1001 includes o_1000. The even ones
    // include just the shared file, so the includes don't build up into a long chain that would
    // meet the depth limit.
    if (i % 2 == 1) text += "include ../o_" + std::to_string(999 + i) + "/o_" + std::to_string(999 + i) + ".con\n";
    mod.files["objects/p/" + name + "/" + name + ".con"] = text;
  }
  const ReadMod read(mod);
  const ObjectTemplates& t = read.Templates();
  // o_1000 is first in the walk and includes the shared file after its own create, so s stands
  // second, ahead of o_1001, although 199 other files enter the shared file too.
  std::vector<std::string> expected = {
      "geometry o_1000 StaticMesh objects/p/o_1000/Meshes/o_1000.staticmesh missing @o_1000.con:1",
      "geometry s StaticMesh objects/p/shared/Meshes/s.staticmesh missing @shared.inc:2"};
  // Starts at 1 because o_1000 is already in the list, in front of s.
  for (int i = 1; i < 200; ++i) {
    const std::string name = "o_" + std::to_string(1000 + i);
    expected.push_back("geometry " + name + " StaticMesh objects/p/" + name + "/Meshes/" + name +
                       ".staticmesh missing @" + name + ".con:1");
  }
  expected.push_back("uses geometry shared @shared.inc:1");
  EXPECT_EQ(Summary(t), expected);
  // 200 .con files and the shared one: an include that enters a .con file again adds no second
  // entry for it.
  ASSERT_EQ(t.files.size(), 201u);
  // The shared file gets index 1, right after the .con file that enters it first, and so o_1001
  // moves to index 2.
  EXPECT_EQ(t.files[1].gamePath, "objects/p/shared/shared.inc");
  EXPECT_EQ(t.files[2].gamePath, "objects/p/o_1001/o_1001.con");
}

// The folders are listed on several threads, but a folder reached twice
// counts where the walk in name order meets it first (here deep down, so
// that its links near the top are likely listed first), and a link back up
// or out of the mod root leads nowhere.
TEST(ObjectTemplates, LinksInATreeListedOnSeveralThreadsCountAsTheWalkMeetsThem) {
  // Built by hand instead of through ReadMod, which writes files and archives but no links.
  TempTree tree;
  const std::string deep = "m/objects/b/c/d/e/";
  for (int i = 0; i < 100; ++i) {
    const std::string name = "obj_" + std::to_string(1000 + i);
    tree.File(deep + name + "/" + name + ".con", Bytes("GeometryTemplate.create StaticMesh " + name + "\n"));
    if (i % 2 == 0) {
      // The target is relative to the link's own folder, m/objects. The z_ names sort after b, so
      // the walk has met the real folders by then and the links add nothing. If the system refuses
      // to make a link, this call throws and the test fails.
      std::filesystem::create_directory_symlink("b/c/d/e/" + name, tree.Path("m/objects/z_" + name));
    }
  }
  // Beside m, not below it, so its template can be reached just through the link named out.
  tree.File("outside/objects/x/x.con", Bytes("GeometryTemplate.create StaticMesh x\n"));
  // The one link that wins: a_twice sorts before b, so the walk meets the folder of obj_1099 here
  // first, and its file is expected under this path and not under its real one.
  std::filesystem::create_directory_symlink("b/c/d/e/obj_1099", tree.Path("m/objects/a_twice"));
  // Five steps up from obj_1010 pass e, d, c and b and end at m/objects, a folder that is still
  // being walked; following it would go round without end. The next link does the same with a
  // single step, back to e.
  std::filesystem::create_directory_symlink("../../../../..", tree.Path(deep + "obj_1010/up"));
  std::filesystem::create_directory_symlink("..", tree.Path(deep + "obj_1020/back"));
  // An absolute target outside the root. If it were followed, x.con would appear among the files
  // read and the geometries would be 101.
  std::filesystem::create_directory_symlink(tree.Path("outside/objects"), tree.Path(deep + "out"));
  // No archives are passed, so the files come from the mod root alone.
  const ObjectTemplates t = ReadObjectTemplates({NativeFileSystem(), tree.Path("m")});
  std::vector<std::string> read;
  for (const TemplateFile& f : t.files) read.push_back(f.gamePath);
  std::vector<std::string> expected = {"objects/a_twice/obj_1099.con"};
  // Stops at 98, since obj_1099 was already met through a_twice. Together with that one the list
  // has 100 files, one for each geometry.
  for (int i = 0; i < 99; ++i) {
    const std::string name = "obj_" + std::to_string(1000 + i);
    expected.push_back("objects/b/c/d/e/" + name + "/" + name + ".con");
  }
  EXPECT_EQ(read, expected);
  EXPECT_EQ(t.geometries.size(), 100u);
}

TEST(ObjectTemplates, FilesAreListedAsRowsShowThem) {
  const ReadMod mod({{{"objects/a/a.con", "include b.inc\n"}, {"objects/a/b.inc", "rem\n"}},
                     {{"x/x.con", "GeometryTemplate.create StaticMesh x\n"}}});
  const ObjectTemplates& t = mod.Templates();
  ASSERT_EQ(t.files.size(), 3u);
  // Two spellings of one place: path is what a row shows, with backslashes and through the
  // archive's name where there is one; gamePath has slashes and starts at the mod root or at the
  // mount point.
  EXPECT_EQ(t.files[0].path, mod.Root() + "\\objects\\a\\a.con");
  EXPECT_EQ(t.files[0].gamePath, "objects/a/a.con");
  // The length in bytes, line end included: "include b.inc" is 13 characters and the newline makes
  // 14.
  EXPECT_EQ(t.files[0].length, 14);
  EXPECT_EQ(t.files[1].path, mod.Root() + "\\objects\\a\\b.inc");
  EXPECT_EQ(t.files[2].path, mod.Root() + "\\objects_server.zip\\x\\x.con");
  // The capital O comes from the mount line, "objects_server.zip Objects"; files on disk keep the
  // spelling of their folder.
  EXPECT_EQ(t.files[2].gamePath, "Objects/x/x.con");
  // The key is in lower case and has slashes, so a mesh row and a template's mesh path meet
  // whatever their case or separators. An archive's path drops out of it: the next key starts with
  // objects/ just like this one.
  EXPECT_EQ(t.ObjectsKeyOf(mod.Root() + "\\Objects\\A\\Meshes\\a.staticmesh"), "objects/a/meshes/a.staticmesh");
  EXPECT_EQ(t.ObjectsKeyOf(mod.Root() + "/objects_server.zip\\x\\Meshes\\x.staticmesh"),
            "objects/x/meshes/x.staticmesh");
  // No key for a path outside Objects. The mesh under levels in the UnusedMesh cases is left alone
  // although no template names it.
  EXPECT_EQ(t.ObjectsKeyOf(mod.Root() + "\\levels\\a.staticmesh"), std::nullopt);
}

TEST(ObjectTemplates, ALineLongerThanTheLimitKeepsItsStart) {
  std::string text = "GeometryTemplate.create StaticMesh " + std::string(kTemplateLineLimit, 'a') + "\n";
  text += "ObjectTemplate.geometry b\n";
  const ReadMod mod({{{"objects/a/a.con", text}}});
  const ObjectTemplates& t = mod.Templates();
  ASSERT_EQ(t.geometries.size(), 1u);
  // The command, the kind and their two spaces take 35 characters (23 + 1 + 10 + 1), so this much
  // of the limit is left for the name.
  EXPECT_EQ(t.geometries[0].name.size(), kTemplateLineLimit - 35);
  ASSERT_EQ(t.references.size(), 1u);
  EXPECT_EQ(t.references[0].at.line, 2);
}

// The findings as rows would show them: "FILE: message | sentence", FILE
// the last component of the template file's or the mesh's path.
std::vector<std::string> Shown(const ObjectTemplates& t, const std::vector<TemplateMesh>& meshes,
                               const TemplateFindings& found) {
  // Takes either separator, since row paths mix the root's own with backslashes. Cutting the path
  // to its last part also lets findings of a packed and an unpacked mod be compared.
  const auto last = [](const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); };
  std::vector<std::string> out;
  // Findings at template files come first and those at meshes after them, so the expected lists
  // have to be written in that order.
  for (const TemplateFileFindings& file : found.files) {
    for (const Finding& f : file.findings) {
      out.push_back(last(t.files.at(file.file).path) + ": " + FindingMessage(f) + " | " + FindingSentence(f));
    }
  }
  for (const MeshTemplateFindings& mesh : found.meshes) {
    for (const Finding& f : mesh.findings) {
      out.push_back(last(meshes.at(mesh.mesh).path) + ": " + FindingMessage(f) + " | " + FindingSentence(f));
    }
  }
  return out;
}

// The crate with one file replaced (or removed, for an empty text).
Mod CrateWith(const std::string& path, const std::string& text) {
  Mod mod = Crate();
  // Because an empty text means removal, a case that wants a file with no commands writes "rem\n"
  // instead. A path the crate doesn't have is added.
  if (text.empty()) {
    mod.files.erase(path);
  } else {
    mod.files[path] = text;
  }
  return mod;
}

// These three are keys of Crate().files and must keep its exact spelling: CrateWith would add a
// second file for a key that differs, or remove nothing.
const std::string kCon = "objects/props/crate_01/crate_01.con";
const std::string kTweak = "objects/props/crate_01/crate_01.tweak";
const std::string kMesh = "objects/props/crate_01/Meshes/crate_01.staticmesh";

struct CheckCase {
  const char* name;
  Mod mod;
  // The complete output of Shown, in its order; an empty list means that the checks must stay
  // silent.
  std::vector<std::string> shown;
  // Just static meshes unless a case says otherwise, so a bundled or skinned mesh in the mod is
  // neither looked for nor reported as unused.
  MeshKindSet kinds = MeshKindSet(MeshKind::Static);
  // LOD counts by mesh file name, one number per geom: {2, 3} is a mesh with 2 LODs in geom 0 and
  // 3 in geom 1. A mesh not named here has one geom with 2 LODs.
  std::map<std::string, std::vector<int32_t>> lods{};
};

void RunCases(std::span<const CheckCase> cases) {
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Not const, as Check fills in the mesh rows.
    ReadMod mod(c.mod);
    // The whole view is claimed here whatever the mount lists say. With false, the checks for
    // missing files and names would be silent and most of these cases would have nothing to
    // compare.
    const TemplateFindings found = mod.Check(c.mod, c.kinds, true, c.lods);
    EXPECT_EQ(Shown(mod.Templates(), mod.Meshes(), found), c.shown);
  }
}

TEST(TemplateChecks, TemplateMesh) {
  // Shared by two cases: the same finding stands alone when no mesh is there and gets a further
  // clause when a mesh of another kind is.
  const std::string missing =
      "crate_01.con: template-mesh: crate_01 (line 2) | The geometry template crate_01 looks for "
      "Meshes/crate_01.staticmesh, which is not found";
  // Cases that replace the .con file lose its include, so the tweak file is not read there. They
  // still create crate_01 as a StaticMesh, because otherwise the crate's own mesh would be
  // reported as unused.
  const CheckCase cases[] = {
      {"the mod whole", Crate(), {}},
      {"the mesh missing", CrateWith(kMesh, ""), {missing}},
      {"another kind there",
       [] {
         Mod mod = CrateWith(kMesh, "");
         // Folder and name differ in case from the template, yet it is recognised; the message
         // uses the template's spelling. Bundled meshes are not scanned in this case, so the file
         // gives no unused-mesh finding of its own.
         mod.files["objects/props/crate_01/meshes/CRATE_01.BundledMesh"] = "mesh";
         return mod;
       }(),
       {missing + "; Meshes/crate_01.bundledmesh is there; the template says StaticMesh"}},
      {"a kind not scanned is not looked for",
       CrateWith(kCon,
                 "GeometryTemplate.create SkinnedMesh crate_01\nGeometryTemplate.create Decal x\n"
                 "GeometryTemplate.create StaticMesh crate_01\n"),
       {}},
      {"in an if block",
       CrateWith(kCon,
                 "if v_arg1\nGeometryTemplate.create StaticMesh other\nendIf\n"
                 "GeometryTemplate.create StaticMesh crate_01\n"),
       {"crate_01.con: template-mesh: other (line 2) | The geometry template other looks for "
        "Meshes/other.staticmesh, which is not found; the command is in an if block"}},
  };
  RunCases(cases);
}

TEST(TemplateChecks, TemplateCollision) {
  // The second case scans skinned meshes alone: the collision finding stays, since it belongs to
  // no scanned kind, while the crate's static mesh is left out of the check.
  const CheckCase cases[] = {
      {"the collision mesh missing",
       CrateWith("objects/props/crate_01/Meshes/crate_01.collisionmesh", ""),
       {"crate_01.con: template-collision: crate_01 (line 3) | The collision template crate_01 looks for "
        "Meshes/crate_01.collisionmesh, which is not found"}},
      {"checked whatever kinds are scanned",
       CrateWith("objects/props/crate_01/Meshes/crate_01.collisionmesh", ""),
       {"crate_01.con: template-collision: crate_01 (line 3) | The collision template crate_01 looks for "
        "Meshes/crate_01.collisionmesh, which is not found"},
       MeshKindSet(MeshKind::Skinned)},
  };
  RunCases(cases);
}

TEST(TemplateChecks, TemplateNames) {
  // Replacing the tweak file leaves the .con file whole, so crate_01 exists both as a geometry and
  // as a collision, and the one wrong name is the only thing to report.
  const CheckCase cases[] = {
      {"a geometry name nobody creates, its prefix doubled",
       CrateWith(kTweak, "ObjectTemplate.geometry crate_crate_01\n"),
       {"crate_01.tweak: template-geometry: crate_crate_01 (line 1) | An object template names the geometry "
        "template crate_crate_01, which no template file creates"}},
      {"a collision name nobody creates",
       CrateWith(kTweak, "ObjectTemplate.setCollisionMesh crate_02\n"),
       {"crate_01.tweak: template-collision-name: crate_02 (line 1) | An object template names the collision "
        "template crate_02, which no template file creates"}},
      {"names created in another file, in another case",
       [] {
         // Emptied to a comment, not removed: the .con file still includes it, and a missing file
         // would add a template-include finding.
         Mod mod = CrateWith(kTweak, "rem\n");
         mod.files["objects/props/other/other.con"] =
             "ObjectTemplate.geometry CRATE_01\nObjectTemplate.collisionMesh Crate_01\n";
         // Added behind the include, so this reference is made in one file and answered in
         // another.
         mod.files["objects/props/crate_01/crate_01.con"] += "ObjectTemplate.geometry barrel\n";
         // A Decal has no mesh file to look for, but creating it is enough for the name barrel to
         // be known.
         mod.files["objects/props/barrel/barrel.con"] = "GeometryTemplate.create Decal barrel\n";
         return mod;
       }(),
       {}},
  };
  RunCases(cases);
}

TEST(TemplateChecks, TemplateInclude) {
  const CheckCase cases[] = {
      {"a file not found",
       CrateWith(kTweak, ""),
       {"crate_01.con: template-include: crate_01.tweak (line 7) | \"crate_01.tweak\" is not found beside the file "
        "that names it"}},
      {"a cycle, in an if block",
       CrateWith(kTweak, "if x\ninclude crate_01.con\nendif\n"),
       {"crate_01.tweak: template-include: crate_01.con (line 2) | \"crate_01.con\" is being read already, around "
        "this command: it is not read again inside itself; the command is in an if block"}},
      {"nesting past the limit",
       Chain(33),
       {"31.inc: template-include: 32.inc (line 1) | \"32.inc\" would be read inside 32 files already open, one "
        "inside the other; reading stops there"}},
  };
  RunCases(cases);
}

TEST(TemplateChecks, LodDistance) {
  // A distance is compared with the LOD before it in the same geom. For geom 1, 10 then 40 is
  // fine, and 40 again is reported because equal is not greater; the 10 is not held against the
  // 20.5 that ends geom 0. In the last case the first setting comes before the create and so
  // belongs to no geometry, and the other two are no numbers; geom 4 would be reported if one of
  // them were taken.
  const CheckCase cases[] = {
      {"a geom the mesh does not have",
       CrateWith(kTweak, "GeometryTemplate.setSubGeometryLodDistance 1 0 30\n"),
       {"crate_01.staticmesh: lod-distance: GEOM1 LOD0 | crate_01.tweak line 1 sets 30 for LOD 0 of geom 1; the "
        "mesh has 1 geom"}},
      {"a LOD the mesh does not have",
       CrateWith(kTweak,
                 "GeometryTemplate.setSubGeometryLodDistance 0 0 30\n"
                 "GeometryTemplate.setSubGeometryLodDistance 0 2 90\n"),
       {"crate_01.staticmesh: lod-distance: GEOM0 LOD2 | crate_01.tweak line 2 sets 90 for LOD 2 of geom 0; geom 0 "
        "of the mesh has 2 LODs"}},
      {"distances that shrink, and ones that do not grow",
       CrateWith(kTweak,
                 "GeometryTemplate.setSubGeometryLodDistance 0 0 30\n"
                 "GeometryTemplate.setSubGeometryLodDistance 0 1 20.5\n"
                 "GeometryTemplate.setSubGeometryLodDistance 1 0 10\n"
                 "GeometryTemplate.setSubGeometryLodDistance 1 1 40\n"
                 "GeometryTemplate.setSubGeometryLodDistance 1 2 40\n"),
       {"crate_01.staticmesh: lod-distance: GEOM0 LOD1 | crate_01.tweak line 2 sets 20.5 for LOD 1 of geom 0, not "
        "more than the 30 of LOD 0; each LOD's distance must be greater than the one before",
        "crate_01.staticmesh: lod-distance: GEOM1 LOD2 | crate_01.tweak line 5 sets 40 for LOD 2 of geom 1, not "
        "more than the 40 of LOD 1; each LOD's distance must be greater than the one before"},
       MeshKindSet(MeshKind::Static),
       {{"crate_01.staticmesh", {2, 3}}}},
      {"a mesh not scanned has no counts to compare",
       CrateWith(kTweak, "GeometryTemplate.setSubGeometryLodDistance 4 0 30\n"),
       {},
       MeshKindSet(MeshKind::Bundled)},
      {"no active template, or words that are no numbers",
       CrateWith(kCon,
                 "GeometryTemplate.setSubGeometryLodDistance 4 0 30\n"
                 "GeometryTemplate.create StaticMesh crate_01\n"
                 "GeometryTemplate.setSubGeometryLodDistance x 0 30\n"
                 "GeometryTemplate.setSubGeometryLodDistance 4 0 far\n"),
       {}},
  };
  RunCases(cases);
}

TEST(TemplateChecks, UnusedMesh) {
  const CheckCase cases[] = {
      {"a mesh no template names, with its size",
       [] {
         Mod mod = Crate();
         // 3000 characters, which the message gives back as the size in bytes.
         mod.files["objects/props/crate_01/Meshes/crate_01_old.staticmesh"] = std::string(3000, 'm');
         // Shares its base name with the mesh above, but its kind is not scanned here, so one
         // finding is expected and not two.
         mod.files["objects/props/crate_01/Meshes/crate_01_old.bundledmesh"] = "not scanned";
         mod.files["levels/x/preview.staticmesh"] = "outside objects";
         return mod;
       }(),
       {"crate_01_old.staticmesh: unused-mesh | No geometry template names this mesh; its 3000 bytes ship with the "
        "mod unused"}},
      {"a mesh named only in an if block is used",
       CrateWith(kCon, "if x\nGeometryTemplate.create StaticMesh crate_01\nendIf\n"),
       {}},
  };
  RunCases(cases);
  ReadMod mod(Crate());
  Mod unused = Crate();
  // Sizes of 10 and 20 make the sum show whether both meshes were added. The crate's own mesh is
  // named by a template and must not be counted.
  unused.files["objects/a/Meshes/a.staticmesh"] = std::string(10, 'm');
  unused.files["objects/a/Meshes/b.staticmesh"] = std::string(20, 'm');
  ReadMod counted(unused);
  // The totals are for the whole mod, beside the findings given mesh by mesh.
  const TemplateFindings found = counted.Check(unused, MeshKindSet(MeshKind::Static), true);
  EXPECT_EQ(found.unusedMeshes, 2);
  EXPECT_EQ(found.unusedBytes, 30);
}

// A mod with a fault of every kind.
Mod Faulty() {
  // The missing mesh gives the template-mesh finding. It also means that the shrinking distances
  // set below, 30 then 20, are not reported: there is no mesh row to report them at.
  Mod mod = CrateWith(kMesh, "");
  mod.files[kTweak] =
      "GeometryTemplate.setSubGeometryLodDistance 0 0 30\nGeometryTemplate.setSubGeometryLodDistance 0 1 20\n"
      "ObjectTemplate.geometry nobody\nObjectTemplate.collisionMesh nobody\ninclude nothere.inc\n"
      "include crate_01.con\n";
  mod.files.erase("objects/props/crate_01/Meshes/crate_01.collisionmesh");
  // LOD 5 is past the 2 LODs that Check gives a mesh by default, so this becomes the lod-distance
  // finding, at the mesh and not at the template.
  mod.files["objects/props/barrel/barrel.con"] =
      "GeometryTemplate.create BundledMesh barrel\nGeometryTemplate.setSubGeometryLodDistance 0 5 10\n";
  mod.files["objects/props/barrel/Meshes/barrel.bundledmesh"] = "mesh";
  // No template names spare, which makes it the unused mesh.
  mod.files["objects/props/barrel/Meshes/spare.bundledmesh"] = "spare";
  return mod;
}

TEST(TemplateChecks, WithoutTheWholeViewOnlyLodDistanceAndCyclesAndDepth) {
  const Mod faulty = Faulty();
  ReadMod mod(faulty);
  const MeshKindSet kinds = MeshKindSet::All();
  // The fault list for a whole view, against which the shorter list at the end of the test is to
  // be read.
  const std::vector<std::string> whole = Shown(mod.Templates(), mod.Meshes(), mod.Check(faulty, kinds, true));
  std::vector<std::string> checks;
  // Cuts off the sentence and keeps the file, the check and the place, so the test does not depend
  // on the wording.
  for (const std::string& line : whole) checks.push_back(line.substr(0, line.find(" | ")));
  EXPECT_EQ(checks, (std::vector<std::string>{
                        "crate_01.con: template-mesh: crate_01 (line 2)",
                        "crate_01.con: template-collision: crate_01 (line 3)",
                        "crate_01.tweak: template-geometry: nobody (line 3)",
                        "crate_01.tweak: template-collision-name: nobody (line 4)",
                        "crate_01.tweak: template-include: nothere.inc (line 5)",
                        "crate_01.tweak: template-include: crate_01.con (line 6)",
                        "barrel.bundledmesh: lod-distance: GEOM0 LOD5",
                        "spare.bundledmesh: unused-mesh",
                    }));
  // Mesh by mesh, as a scan would check each as its row is made.
  for (const bool seen : {true, false}) {
    // Both ways of checking must agree for either view: all meshes at once through CheckTemplates,
    // and one at a time through TemplateMeshChecks, which is built once and then asked for each
    // mesh.
    const TemplateFindings found = mod.Check(faulty, kinds, seen);
    const TemplateMeshChecks each(mod.Templates(), kinds, seen);
    std::map<size_t, std::vector<Finding>> byMesh;
    // Filled from the meshes that have findings. For the others byMesh[i] below makes an empty
    // list, so a mesh without findings must also give an empty result when checked alone.
    for (const MeshTemplateFindings& m : found.meshes) byMesh[m.mesh] = m.findings;
    for (size_t i = 0; i < mod.Meshes().size(); ++i) EXPECT_EQ(each.Check(mod.Meshes()[i]), byMesh[i]) << i;
  }
  // What remains can be told from the files at hand: a cycle in files that were read, and a mesh
  // whose LODs are known. The findings that go rest on something being absent, which proves
  // nothing while part of what is mounted can't be seen.
  const std::vector<std::string> part = Shown(mod.Templates(), mod.Meshes(), mod.Check(faulty, kinds, false));
  std::vector<std::string> partChecks;
  for (const std::string& line : part) partChecks.push_back(line.substr(0, line.find(" | ")));
  EXPECT_EQ(partChecks, (std::vector<std::string>{
                            "crate_01.tweak: template-include: crate_01.con (line 6)",
                            "barrel.bundledmesh: lod-distance: GEOM0 LOD5",
                        }));
}

TEST(TemplateChecks, AnArchiveOfTheGameCreatesNamesButHasNoFindings) {
  Mod mod =
      CrateWith(kTweak, "ObjectTemplate.geometry base\ninclude ../base/base.inc\nObjectTemplate.geometry nobody\n");
  // Two faults of its own, an unknown geometry and a missing include; base.inc below names an
  // unknown collision. None of them may be reported, because these files are not the mod's.
  mod.gameArchived["props/base/base.con"] =
      "GeometryTemplate.create StaticMesh base\nObjectTemplate.geometry nowhere\ninclude nothere.inc\n";
  mod.gameArchived["props/base/base.inc"] = "ObjectTemplate.collisionMesh nowhere\n";
  mod.gameArchived["props/base/Meshes/base.staticmesh"] = "mesh";
  ReadMod read(mod);
  // Needed for the result to mean something: the game's archive has been found, so what is missing
  // is really missing.
  ASSERT_TRUE(read.SeesWhole());
  const ObjectTemplates& t = read.Templates();
  // Two files of the mod, then base.inc, met through the tweak file's include, and last base.con,
  // met when the archive itself is walked.
  ASSERT_EQ(t.files.size(), 4u);
  EXPECT_TRUE(t.files[0].inMod && t.files[1].inMod);
  EXPECT_EQ(t.files[2].gamePath, "Objects/props/base/base.inc");
  EXPECT_FALSE(t.files[2].inMod);
  EXPECT_FALSE(t.files[3].inMod);
  EXPECT_EQ(Shown(t, read.Meshes(), read.Check(mod, MeshKindSet(MeshKind::Static), true)),
            (std::vector<std::string>{"crate_01.tweak: template-geometry: nobody (line 3) | An object template names "
                                      "the geometry template nobody, which no template file creates"}));
}

TEST(TemplateChecks, APackedModGivesTheFindingsOfTheModUnpacked) {
  // Unpacked, with mount lists that mount an archive of something else.
  Mod unpacked = Faulty();
  // One entry is enough to make ReadMod write an archive and a ServerArchives.con. The entry is no
  // template and no mesh, so it adds nothing to the findings.
  unpacked.archived["readme.txt"] = "x";
  // Packed as a mod ships: the templates in the server archive, the meshes
  // in the client archive, both mounted at Objects.
  Mod packed;
  // The reference bound to the member files keeps the temporary Mod alive for the whole loop.
  for (const auto& [path, text] : Faulty().files) {
    // The archive is mounted at Objects, so its entries must not repeat that folder:
    // "objects/props/barrel/barrel.con" becomes "props/barrel/barrel.con". The extension, which
    // GetExtension gives without its dot, then decides between the two archives.
    const std::string below = path.substr(std::string("objects/").size());
    (GetExtension(path) == "con" || GetExtension(path) == "tweak" ? packed.archived : packed.clientArchived)[below] =
        text;
  }
  ReadMod plain(unpacked);
  ReadMod archived(packed);
  // Both mods must be seen whole, or the checks for missing things would be silent on one side and
  // the lists would differ for that reason alone.
  ASSERT_TRUE(plain.SeesWhole());
  ASSERT_TRUE(archived.SeesWhole());
  const MeshKindSet kinds = MeshKindSet::All();
  const std::vector<std::string> expected =
      Shown(plain.Templates(), plain.Meshes(), plain.Check(unpacked, kinds, plain.SeesWhole()));
  // Guards the comparison below, which two empty lists would pass; 8 is the number of findings in
  // the full list for Faulty above.
  EXPECT_EQ(expected.size(), 8u);
  EXPECT_EQ(Shown(archived.Templates(), archived.Meshes(), archived.Check(packed, kinds, archived.SeesWhole())),
            expected);
  // Shows that the templates were really read from the archive. Barrel sorts before crate_01, so
  // its .con file is the first one read.
  EXPECT_EQ(archived.Templates().files.at(0).path, archived.Root() + "\\objects_server.zip\\props\\barrel\\barrel.con");
}

}  // namespace
}  // namespace vellmark
