// The object-template target: the input is the text of a few template
// files in a small mod, one of them in an archive mounted at Objects.

#include <algorithm>
#include <set>
#include <string_view>

#include "analysis/check_table.h"
#include "analysis/mount_lists.h"
#include "analysis/object_templates.h"
#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "memory_file_system.h"
#include "platform/archive_file_system.h"
#include "support/zip_writer.h"
#include "util/path.h"

namespace vellmark::fuzz {
namespace {

// Where the input's texts go, in order; the last one in the archive.
constexpr const char* kPlaces[] = {"/m/objects/a/a.con", "/m/objects/a/b.inc", "/m/Objects/A/Sub/c.tweak",
                                   "/m/common/d.inc"};
// Relative to the archive's own root; the mount at Objects makes it Objects/a/e.con.
constexpr const char* kArchived = "a/e.con";

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// What the reader took, as text, to compare two readings.
std::string Summary(const ObjectTemplates& t) {
  // The letter before each record keeps the kinds apart, and records stay in the order the reader
  // gave them, so a change of order alone makes two summaries differ. Line numbers are not part of
  // it.
  std::string out;
  for (const TemplateFile& f : t.files) out += "f " + f.path + " " + f.gamePath + "\n";
  for (const GeometryTemplate& g : t.geometries) out += "g " + g.name + " " + g.mesh + "\n";
  for (const CollisionTemplate& c : t.collisions) out += "c " + c.name + " " + c.mesh + "\n";
  for (const TemplateReference& r : t.references) out += "r " + r.name + "\n";
  for (const LodDistanceSetting& d : t.lodDistances) out += "l " + d.geometry + " " + d.distanceText + "\n";
  for (const IncludeProblem& p : t.includes) out += "i " + p.named + "\n";
  return out;
}

}  // namespace

// The first byte holds three options: 1 ignores case, 2 adds the archive, 4 tells the checks that
// the whole mod was seen. The rest is cut at NUL bytes into at most five texts.
void FuzzObjectTemplates(std::span<const uint8_t> data) {
  if (data.empty()) return;
  const bool ignoresCase = (data[0] & 1) != 0;
  const bool withArchive = (data[0] & 2) != 0;
  const bool seesWhole = (data[0] & 4) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);
  std::vector<std::string_view> texts;
  while (texts.size() < std::size(kPlaces) + 1) {
    const size_t cut = rest.find('\0');
    texts.push_back(rest.substr(0, cut));
    // The last text has no NUL after it. Without this break, cut + 1 would wrap to 0, nothing
    // would be removed, and the same text would be added again until five were reached.
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }

  MemoryFileSystem fs("/m", ignoresCase, true);
  // An input with fewer texts leaves the later places out of the tree, so includes naming them
  // meet a missing file. The places spell both "objects" and "Objects", which stay two stored
  // folders; ignoresCase changes only how lookups match them.
  for (size_t i = 0; i < texts.size() && i < std::size(kPlaces); ++i) fs.AddFile(kPlaces[i], Bytes(texts[i]));
  fs.AddFile("/m/objects/a/Meshes/a.staticmesh", Bytes("mesh"));
  fs.AddFile("/m/objects/a/meshes/B.BundledMesh", Bytes("mesh"));
  fs.AddFile("/m/objects/a/Meshes/a.collisionmesh", Bytes("collision"));
  // A neighbour no lookup may reach.
  fs.AddFile("/outside.inc", Bytes("include a.con\n"));
  if (withArchive) {
    // With four texts or fewer, the archived file gets a fixed include that leads back to a/a.con,
    // so the archive still takes part in the reading.
    const std::string_view archived = texts.size() > std::size(kPlaces) ? texts.back() : "include ../a/a.con\n";
    fs.AddFile("/m/objects_server.zip", testing::StoredZip({{kArchived, Bytes(archived), std::nullopt},
                                                            {"a/Meshes/e.skinnedmesh", Bytes("mesh"), std::nullopt}}));
    // The list is written only along with its archive; without the option the mod has no mount
    // list at all.
    fs.AddFile("/m/ServerArchives.con", Bytes("fileManager.mountArchive objects_server.zip Objects\n"));
  }

  const ArchiveFileSystem archives(fs);
  const MountLists lists = ReadMountLists(fs, "/m");
  const TemplateSources sources{fs, "/m", ArchivesAtObjects(archives, lists, "/m")};
  const ObjectTemplates t = ReadObjectTemplates(sources);
  FUZZ_CHECK(fs.Escapes().empty());

  // Each file is read once, and every place lies in a file read, at a line
  // it has.
  std::set<std::string> read;
  // The insert fails on a key already present, so two entries whose game paths share a key trip
  // the check.
  for (const TemplateFile& f : t.files) FUZZ_CHECK(read.insert(GamePathKey(f.gamePath)).second);
  const auto placed = [&](const TemplatePlace& at) {
    // The index is checked before the next line uses it.
    FUZZ_CHECK(at.file < t.files.size());
    // A text of n bytes has at most n + 1 lines, since each break takes at least one byte: "\n\n"
    // has 2 bytes and 3 lines.
    FUZZ_CHECK(at.line >= 1 && at.line <= t.files[at.file].length + 1);
  };
  for (const GeometryTemplate& g : t.geometries) placed(g.at);
  for (const CollisionTemplate& c : t.collisions) placed(c.at);
  for (const TemplateReference& r : t.references) placed(r.at);
  for (const LodDistanceSetting& d : t.lodDistances) placed(d.at);
  for (const IncludeProblem& p : t.includes) placed(p.at);
  const auto tooDeep = [](const IncludeProblem& p) { return p.fault == IncludeFault::TooDeep; };
  // Five files cannot nest 32 deep without a cycle.
  FUZZ_CHECK(std::none_of(t.includes.begin(), t.includes.end(), tooDeep));
  for (const GeometryTemplate& g : t.geometries) {
    // Arguments put in for v_arg1 and the like can lengthen a name with each nested run, so the
    // limit has to hold after they are filled in.
    FUZZ_CHECK(g.name.size() <= kTemplateLineLimit);
    if (g.found) FUZZ_CHECK(g.meshKind && !g.otherKind);
  }

  // The same reading again.
  FUZZ_CHECK(Summary(ReadObjectTemplates(sources)) == Summary(t));

  // The checks over it and the meshes there.
  const std::vector<TemplateMesh> meshes = {
      {"/m\\objects\\a\\Meshes\\a.staticmesh", MeshKind::Static, {2, 1}, 4},
      {"/m\\objects\\a\\meshes\\B.BundledMesh", MeshKind::Bundled, {}, 4},
      {"/m\\objects_server.zip\\a\\Meshes\\e.skinnedmesh", MeshKind::Skinned, {3}, 4}};
  // The meshes are given by hand and do not follow the tree: the one in objects_server.zip is
  // passed even when the input left the archive out.
  const TemplateFindings found = CheckTemplates({t, meshes, MeshKindSet::All(), seesWhole});
  for (const TemplateFileFindings& file : found.files) {
    FUZZ_CHECK(file.file < t.files.size() && !file.findings.empty());
    for (const Finding& f : file.findings) {
      FUZZ_CHECK(!FindingMessage(f).empty() && !FindingSentence(f).empty());
      // Without a view of the whole mod, a file not found may lie in the part not seen, so only
      // include faults of other kinds may be reported.
      FUZZ_CHECK(seesWhole || (f.check == Check::TemplateInclude && f.includeFault != IncludeFault::NotFound));
    }
  }
  for (const MeshTemplateFindings& mesh : found.meshes) {
    FUZZ_CHECK(mesh.mesh < meshes.size() && !mesh.findings.empty());
    for (const Finding& f : mesh.findings) {
      // A mesh can be called unused only when every place that might name it was seen. LOD
      // distance findings are allowed either way.
      FUZZ_CHECK(f.check == Check::LodDistance || (seesWhole && f.check == Check::UnusedMesh));
      FUZZ_CHECK(!FindingMessage(f).empty() && !FindingSentence(f).empty());
    }
  }
  // Asked again because the second reading and the template checks ran after the first look at the
  // escapes.
  FUZZ_CHECK(fs.Escapes().empty());
}

std::vector<Seed> ObjectTemplatesSeeds() {
  // Each text joins its files with NUL bytes in the order of kPlaces. In "run" the empty second
  // part leaves b.inc empty, so that the next part lands in c.tweak. "multiplied" has five parts,
  // the last of which is used only with the archive; where case is ignored, its two runs of b.inc
  // call for four of c.tweak and eight of d.inc.
  const NamedText texts[] = {
      {"crate",
       std::string("rem a crate\nGeometryTemplate.create StaticMesh a\nCollisionManager.createTemplate a\n"
                   "ObjectTemplate.create SimpleObject a\nObjectTemplate.geometry a\nObjectTemplate.collisionMesh a\n"
                   "include b.inc\n") +
           '\0' +
           "GeometryTemplate.setSubGeometryLodDistance 0 0 30\r\nGeometryTemplate.setSubGeometryLodDistance 0 1 20\r\n"
           "GeometryTemplate.setSubGeometryLodDistance 3 0 1\r\n"},
      {"run", std::string("run Sub/c.tweak B v_arg1 \"x y\"\nrun ../../common/d.inc a\n") + '\0' + "" + '\0' +
                  "GeometryTemplate.create StaticMesh v_arg1\nObjectTemplate.geometry v_arg2v_arg3v_arg10\n" + '\0' +
                  "GeometryTemplate.active v_arg1\nGeometryTemplate.setSubGeometryLodDistance 1 0 5.5\n"},
      {"blocks", std::string("beginRem\ninclude nothere.inc\nendRem\nif x\ninclude b.inc\nelseIf y\nelse\n"
                             "ObjectTemplate.setCollisionMesh nobody\nendIf\nendIf\nendIf\n") +
                     '\0' + "GeometryTemplate.create BundledMesh b\n"},
      {"cycle", std::string("include b.inc\ninclude B.INC\n") + '\0' + "include sub\\c.tweak\n" + '\0' +
                    "include ../a.con\ninclude ../../../../outside.inc\ninclude /outside.inc\ninclude C:\\x.inc\n"},
      {"multiplied", std::string("run b.inc 1\nrun b.inc 2\n") + '\0' +
                         "run sub/c.tweak v_arg1v_arg1 a\nrun sub/c.tweak v_arg1 b\n" + '\0' +
                         "run ../../../common/d.inc v_arg1v_arg2\nrun ../../../common/d.inc v_arg2v_arg1\n" + '\0' +
                         "ObjectTemplate.geometry v_arg1\n" + '\0' + "include ../a/a.con\nrun ../../objects/a/a.con\n"},
  };
  // Eight flag values cover the three option bits, giving 40 seeds from the five texts.
  return TextSeeds(texts, 8);
}

}  // namespace vellmark::fuzz
