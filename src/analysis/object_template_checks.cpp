// The object-template checks (analysis/object_templates.h), one function
// each, and CheckTemplates, which runs them as the check table lists them.

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "analysis/check_table.h"
#include "analysis/object_templates.h"
#include "util/path.h"
#include "util/text.h"

namespace vellmark {
namespace {

TemplateFinding AtPlace(Check check, const ObjectTemplates& t, const TemplatePlace& at, std::string_view name) {
  TemplateFinding out;
  out.file = at.file;
  Finding& f = out.finding;
  f.check = check;
  if (at.file < t.files.size()) {
    f.templateFile = t.files[at.file].path;
    f.templatePath = t.files[at.file].gamePath;
  }
  f.line = at.line;
  f.inIfBlock = at.inIfBlock;
  f.templateName = std::string(name);
  return out;
}

// The names the templates create, lower-cased.
std::unordered_set<std::string> CreatedGeometries(const ObjectTemplates& t) {
  std::unordered_set<std::string> names;
  for (const GeometryTemplate& g : t.geometries) names.insert(LowerAscii(g.name));
  return names;
}

}  // namespace

void CheckTemplateMeshes(const TemplateCheckInput& in, std::vector<TemplateFinding>& out) {
  if (!in.seesWhole) return;
  for (const GeometryTemplate& g : in.templates.geometries) {
    if (!g.meshKind || !in.kinds.Has(*g.meshKind) || g.found) continue;
    TemplateFinding t = AtPlace(Check::TemplateMesh, in.templates, g.at, g.name);
    t.finding.templateKind = std::string(DisplayNameOf(*g.meshKind));
    t.finding.lookedFor = g.mesh;
    if (g.otherKind) t.finding.otherKind = std::string(ExtensionOf(*g.otherKind));
    out.push_back(std::move(t));
  }
}

void CheckTemplateCollisions(const TemplateCheckInput& in, std::vector<TemplateFinding>& out) {
  if (!in.seesWhole) return;
  for (const CollisionTemplate& c : in.templates.collisions) {
    if (c.found) continue;
    TemplateFinding t = AtPlace(Check::TemplateCollision, in.templates, c.at, c.name);
    t.finding.lookedFor = c.mesh;
    out.push_back(std::move(t));
  }
}

void CheckTemplateGeometryNames(const TemplateCheckInput& in, std::vector<TemplateFinding>& out) {
  if (!in.seesWhole) return;
  const std::unordered_set<std::string> created = CreatedGeometries(in.templates);
  for (const TemplateReference& r : in.templates.references) {
    if (r.kind != TemplateReference::Kind::Geometry || created.contains(LowerAscii(r.name))) continue;
    out.push_back(AtPlace(Check::TemplateGeometry, in.templates, r.at, r.name));
  }
}

void CheckTemplateCollisionNames(const TemplateCheckInput& in, std::vector<TemplateFinding>& out) {
  if (!in.seesWhole) return;
  std::unordered_set<std::string> created;
  for (const CollisionTemplate& c : in.templates.collisions) created.insert(LowerAscii(c.name));
  for (const TemplateReference& r : in.templates.references) {
    if (r.kind != TemplateReference::Kind::Collision || created.contains(LowerAscii(r.name))) continue;
    out.push_back(AtPlace(Check::TemplateCollisionName, in.templates, r.at, r.name));
  }
}

void CheckTemplateIncludes(const TemplateCheckInput& in, std::vector<TemplateFinding>& out) {
  for (const IncludeProblem& p : in.templates.includes) {
    // A file not found may lie where the scan does not see.
    if (p.fault == IncludeFault::NotFound && !in.seesWhole) continue;
    TemplateFinding t = AtPlace(Check::TemplateInclude, in.templates, p.at, p.named);
    t.finding.includeFault = p.fault;
    out.push_back(std::move(t));
  }
}

void CheckLodDistances(const TemplateCheckInput& in, std::vector<TemplateFinding>& out) {
  const ObjectTemplates& t = in.templates;
  // The mesh of each geometry template (the first created of its name), and
  // the mesh read at each path.
  std::unordered_map<std::string, const GeometryTemplate*> byName;
  for (const GeometryTemplate& g : t.geometries) {
    if (g.meshKind && g.found) byName.emplace(LowerAscii(g.name), &g);
  }
  std::unordered_map<std::string, size_t> meshByKey;
  for (size_t i = 0; i < in.meshes.size(); ++i) {
    if (const std::optional<std::string> key = t.ObjectsKeyOf(in.meshes[i].path)) meshByKey.emplace(*key, i);
  }
  // The distance of each LOD of a geom, as last set: by template, geom and LOD.
  struct Set {
    const LodDistanceSetting* setting;
    size_t mesh;
  };
  std::map<std::tuple<std::string, int64_t, int64_t>, Set> last;
  std::vector<TemplateFinding> found;
  for (const LodDistanceSetting& d : t.lodDistances) {
    const auto g = byName.find(LowerAscii(d.geometry));
    if (g == byName.end()) continue;
    const auto m = meshByKey.find(GamePathKey(g->second->mesh));
    if (m == meshByKey.end()) continue;
    const TemplateMesh& mesh = in.meshes[m->second];
    const int64_t geoms = static_cast<int64_t>(mesh.lods.size());
    const bool geomThere = d.geom >= 0 && d.geom < geoms;
    const int64_t lods = geomThere ? mesh.lods[static_cast<size_t>(d.geom)] : -1;
    if (!geomThere || d.lod < 0 || d.lod >= lods) {
      TemplateFinding f = AtPlace(Check::LodDistance, t, d.at, d.geometry);
      f.aboutMesh = true;
      f.meshIndex = m->second;
      f.finding.geom = static_cast<int32_t>(d.geom);
      f.finding.lod = static_cast<int32_t>(d.lod);
      f.finding.distance = d.distanceText;
      f.finding.geomCount = geoms;
      f.finding.lodCount = lods;
      found.push_back(std::move(f));
      continue;
    }
    last[{LowerAscii(d.geometry), d.geom, d.lod}] = {&d, m->second};
  }
  // Each LOD's distance against the nearest LOD below it that has one.
  for (auto it = last.begin(); it != last.end(); ++it) {
    if (it == last.begin()) continue;
    const auto before = std::prev(it);
    if (std::get<0>(before->first) != std::get<0>(it->first) || std::get<1>(before->first) != std::get<1>(it->first)) {
      continue;
    }
    const LodDistanceSetting& d = *it->second.setting;
    const LodDistanceSetting& b = *before->second.setting;
    if (d.distance > b.distance) continue;
    const TemplateMesh& mesh = in.meshes[it->second.mesh];
    TemplateFinding f = AtPlace(Check::LodDistance, t, d.at, d.geometry);
    f.aboutMesh = true;
    f.meshIndex = it->second.mesh;
    f.finding.geom = static_cast<int32_t>(d.geom);
    f.finding.lod = static_cast<int32_t>(d.lod);
    f.finding.distance = d.distanceText;
    f.finding.geomCount = static_cast<int64_t>(mesh.lods.size());
    f.finding.lodCount = mesh.lods[static_cast<size_t>(d.geom)];
    f.finding.previousLod = b.lod;
    f.finding.previousDistance = b.distanceText;
    found.push_back(std::move(f));
  }
  // In the order the distances were read.
  std::stable_sort(found.begin(), found.end(), [](const TemplateFinding& a, const TemplateFinding& b) {
    if (a.file != b.file) return a.file < b.file;
    return a.finding.line < b.finding.line;
  });
  for (TemplateFinding& f : found) out.push_back(std::move(f));
}

void CheckUnusedMeshes(const TemplateCheckInput& in, std::vector<TemplateFinding>& out) {
  if (!in.seesWhole) return;
  std::unordered_set<std::string> named;
  for (const GeometryTemplate& g : in.templates.geometries) {
    if (g.meshKind) named.insert(GamePathKey(g.mesh));
  }
  for (size_t i = 0; i < in.meshes.size(); ++i) {
    const TemplateMesh& mesh = in.meshes[i];
    const std::optional<std::string> key = in.templates.ObjectsKeyOf(mesh.path);
    if (!key || named.contains(*key)) continue;
    TemplateFinding f;
    f.aboutMesh = true;
    f.meshIndex = i;
    f.finding.check = Check::UnusedMesh;
    f.finding.meshLength = mesh.length;
    out.push_back(std::move(f));
  }
}

TemplateFindings CheckTemplates(const TemplateCheckInput& in) {
  std::vector<TemplateFinding> all;
  for (const CheckRow& row : kCheckTable) {
    if (row.runTemplates != nullptr) row.runTemplates(in, all);
  }
  TemplateFindings out;
  std::map<size_t, std::vector<Finding>> byFile;
  std::map<size_t, std::vector<Finding>> byMesh;
  for (TemplateFinding& f : all) {
    if (f.finding.check == Check::UnusedMesh) {
      ++out.unusedMeshes;
      out.unusedBytes += f.finding.meshLength;
    }
    (f.aboutMesh ? byMesh[f.meshIndex] : byFile[f.file]).push_back(std::move(f.finding));
  }
  for (auto& [file, findings] : byFile) {
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    out.files.push_back({file, std::move(findings)});
  }
  for (auto& [mesh, findings] : byMesh) out.meshes.push_back({mesh, std::move(findings)});
  return out;
}

}  // namespace vellmark
