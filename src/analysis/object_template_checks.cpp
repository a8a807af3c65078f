// The object-template checks (analysis/object_templates.h), one function
// each, and CheckTemplates, which runs them as the check table lists them.

#include <algorithm>
#include <map>
#include <tuple>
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

// Whether a place lies in the mod: the checks report nothing elsewhere.
bool InMod(const ObjectTemplates& t, const TemplatePlace& at) {
  return at.file < t.files.size() && t.files[at.file].inMod;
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
    if (!g.meshKind || !in.kinds.Has(*g.meshKind) || g.found || !InMod(in.templates, g.at)) continue;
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
    if (c.found || !InMod(in.templates, c.at)) continue;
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
    if (!InMod(in.templates, r.at)) continue;
    out.push_back(AtPlace(Check::TemplateGeometry, in.templates, r.at, r.name));
  }
}

void CheckTemplateCollisionNames(const TemplateCheckInput& in, std::vector<TemplateFinding>& out) {
  if (!in.seesWhole) return;
  std::unordered_set<std::string> created;
  for (const CollisionTemplate& c : in.templates.collisions) created.insert(LowerAscii(c.name));
  for (const TemplateReference& r : in.templates.references) {
    if (r.kind != TemplateReference::Kind::Collision || created.contains(LowerAscii(r.name))) continue;
    if (!InMod(in.templates, r.at)) continue;
    out.push_back(AtPlace(Check::TemplateCollisionName, in.templates, r.at, r.name));
  }
}

void CheckTemplateIncludes(const TemplateCheckInput& in, std::vector<TemplateFinding>& out) {
  for (const IncludeProblem& p : in.templates.includes) {
    // A file not found may lie where the scan does not see.
    if ((p.fault == IncludeFault::NotFound && !in.seesWhole) || !InMod(in.templates, p.at)) continue;
    TemplateFinding t = AtPlace(Check::TemplateInclude, in.templates, p.at, p.named);
    t.finding.includeFault = p.fault;
    out.push_back(std::move(t));
  }
}

namespace {

// The LOD distances set for each mesh, by the path key of the mesh of the
// geometry template that was active (the first created of its name), in
// the order read.
std::unordered_map<std::string, std::vector<const LodDistanceSetting*>> DistancesByMesh(const ObjectTemplates& t) {
  // Each name's mesh list, found once for all the distances set for it.
  using Distances = std::vector<const LodDistanceSetting*>;
  std::unordered_map<std::string, Distances> out;
  std::unordered_map<std::string, Distances*> byName;
  for (const GeometryTemplate& g : t.geometries) {
    if (!g.meshKind || !g.found) continue;
    if (const auto [it, added] = byName.try_emplace(LowerAscii(g.name), nullptr); added) {
      it->second = &out[GamePathKey(g.mesh)];
    }
  }
  for (const LodDistanceSetting& d : t.lodDistances) {
    if (const auto g = byName.find(LowerAscii(d.geometry)); g != byName.end()) g->second->push_back(&d);
  }
  std::erase_if(out, [](const auto& mesh) { return mesh.second.empty(); });
  return out;
}

// The path keys of the meshes the geometry templates name.
std::unordered_set<std::string> NamedMeshes(const ObjectTemplates& t) {
  std::unordered_set<std::string> named;
  for (const GeometryTemplate& g : t.geometries) {
    if (g.meshKind) named.insert(GamePathKey(g.mesh));
  }
  return named;
}

// lod-distance for one mesh: each distance against the mesh's geoms and
// LODs, then each LOD's against the nearest LOD below it that has one (as
// last set), in the order the distances were read.
std::vector<Finding> MeshLodDistances(const ObjectTemplates& t, const TemplateMesh& mesh,
                                      std::span<const LodDistanceSetting* const> distances) {
  std::vector<Finding> found;
  std::vector<std::pair<size_t, int32_t>> order;  // each finding's file and line
  const auto add = [&](const LodDistanceSetting& d) -> Finding& {
    Finding& f = found.emplace_back(AtPlace(Check::LodDistance, t, d.at, d.geometry).finding);
    order.emplace_back(d.at.file, d.at.line);
    f.geom = static_cast<int32_t>(d.geom);
    f.lod = static_cast<int32_t>(d.lod);
    f.distance = d.distanceText;
    f.geomCount = static_cast<int64_t>(mesh.lods.size());
    return f;
  };
  // The distance last set for each name, geom and LOD, in that order (a
  // sorted list: a mesh has a few). A name of one mesh is mostly written
  // one way, so names are compared without case in place.
  struct Setting {
    const LodDistanceSetting* d;
    size_t read;  // its place in distances
  };
  const auto lowerLess = [](std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      // As bytes, the order of the lower-cased strings.
      const auto lower = [](char c) { return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c); };
      return lower(x) < lower(y);
    });
  };
  const auto sameKey = [](const Setting& a, const Setting& b) {
    return a.d->geom == b.d->geom && a.d->lod == b.d->lod && SameNameToGame(a.d->geometry, b.d->geometry);
  };
  std::vector<Setting> kept;
  kept.reserve(distances.size());
  for (size_t i = 0; i < distances.size(); ++i) {
    const LodDistanceSetting* d = distances[i];
    const bool geomThere = d->geom >= 0 && d->geom < static_cast<int64_t>(mesh.lods.size());
    const int64_t lods = geomThere ? mesh.lods[static_cast<size_t>(d->geom)] : -1;
    if (!geomThere || d->lod < 0 || d->lod >= lods) {
      add(*d).lodCount = lods;
      continue;
    }
    kept.push_back({d, i});
  }
  std::sort(kept.begin(), kept.end(), [&](const Setting& a, const Setting& b) {
    if (lowerLess(a.d->geometry, b.d->geometry)) return true;
    if (lowerLess(b.d->geometry, a.d->geometry)) return false;
    return std::tie(a.d->geom, a.d->lod, a.read) < std::tie(b.d->geom, b.d->lod, b.read);
  });
  // Of settings with one key, the last read counts.
  size_t n = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (n > 0 && sameKey(kept[n - 1], kept[i])) {
      kept[n - 1] = kept[i];
    } else {
      kept[n++] = kept[i];
    }
  }
  kept.resize(n);
  for (size_t i = 1; i < kept.size(); ++i) {
    const LodDistanceSetting& d = *kept[i].d;
    const LodDistanceSetting& b = *kept[i - 1].d;
    if (b.geom != d.geom || !SameNameToGame(b.geometry, d.geometry)) continue;
    if (d.distance > b.distance) continue;
    Finding& f = add(d);
    f.lodCount = mesh.lods[static_cast<size_t>(d.geom)];
    f.previousLod = b.lod;
    f.previousDistance = b.distanceText;
  }
  std::vector<size_t> index(found.size());
  for (size_t i = 0; i < index.size(); ++i) index[i] = i;
  std::stable_sort(index.begin(), index.end(), [&](size_t a, size_t b) { return order[a] < order[b]; });
  std::vector<Finding> out;
  out.reserve(found.size());
  for (const size_t i : index) out.push_back(std::move(found[i]));
  return out;
}

Finding UnusedMesh(const TemplateMesh& mesh) {
  Finding f;
  f.check = Check::UnusedMesh;
  f.meshLength = mesh.length;
  return f;
}

}  // namespace

void CheckLodDistances(const TemplateCheckInput& in, std::vector<TemplateFinding>& out) {
  if (in.meshes.empty()) return;
  const auto distances = DistancesByMesh(in.templates);
  for (size_t i = 0; i < in.meshes.size(); ++i) {
    const std::optional<std::string> key = in.templates.ObjectsKeyOf(in.meshes[i].path);
    const auto it = key ? distances.find(*key) : distances.end();
    if (it == distances.end()) continue;
    for (Finding& f : MeshLodDistances(in.templates, in.meshes[i], it->second)) {
      out.push_back({std::move(f), 0, i, true});
    }
  }
}

void CheckUnusedMeshes(const TemplateCheckInput& in, std::vector<TemplateFinding>& out) {
  if (!in.seesWhole || in.meshes.empty()) return;
  const std::unordered_set<std::string> named = NamedMeshes(in.templates);
  for (size_t i = 0; i < in.meshes.size(); ++i) {
    const std::optional<std::string> key = in.templates.ObjectsKeyOf(in.meshes[i].path);
    if (key && !named.contains(*key)) out.push_back({UnusedMesh(in.meshes[i]), 0, i, true});
  }
}

TemplateMeshChecks::TemplateMeshChecks(const ObjectTemplates& templates, MeshKindSet kinds, bool seesWhole)
    : templates_(templates), kinds_(kinds), seesWhole_(seesWhole) {
  const std::vector<GeometryTemplate>& geometries = templates.geometries;
  // Each geometry template's mesh key, as (offset, length) in keyText_,
  // which has room for them all (a key is no longer than its path).
  std::vector<std::pair<size_t, size_t>> keyOf(geometries.size(), {0, 0});
  size_t room = 0;
  for (const GeometryTemplate& g : geometries) room += g.meshKind ? g.mesh.size() : 0;
  keyText_.reserve(room);
  std::vector<uint32_t> order;  // the geometry templates with a mesh
  order.reserve(geometries.size());
  for (size_t i = 0; i < geometries.size(); ++i) {
    if (!geometries[i].meshKind) continue;
    const std::string key = GamePathKey(geometries[i].mesh);
    keyOf[i] = {keyText_.size(), key.size()};
    keyText_ += key;
    order.push_back(static_cast<uint32_t>(i));
  }
  const auto view = [&](size_t i) { return std::string_view(keyText_).substr(keyOf[i].first, keyOf[i].second); };
  // The keys named, sorted, each once; and each template's key's rank
  // among them, so that the distances are sorted by key as numbers.
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return view(a) < view(b); });
  std::vector<uint32_t> rank(geometries.size(), 0);
  for (const uint32_t i : order) {
    if (named_.empty() || named_.back() != view(i)) named_.push_back(view(i));
    rank[i] = static_cast<uint32_t>(named_.size() - 1);
  }
  // The mesh of each name: the first found of its name, as DistancesByMesh.
  std::unordered_map<std::string, size_t> byName;
  byName.reserve(geometries.size());
  for (size_t i = 0; i < geometries.size(); ++i) {
    const GeometryTemplate& g = geometries[i];
    if (g.meshKind && g.found) byName.try_emplace(LowerAscii(g.name), i);
  }
  // (A template's distances are set one after another: the last name's
  // mesh is looked up once.)
  std::vector<std::pair<uint32_t, const LodDistanceSetting*>> distances;
  const std::string* last = nullptr;
  std::optional<size_t> lastMesh;
  for (const LodDistanceSetting& d : templates.lodDistances) {
    if (last == nullptr || *last != d.geometry) {
      const auto g = byName.find(LowerAscii(d.geometry));
      lastMesh = g == byName.end() ? std::nullopt : std::optional<size_t>(g->second);
      last = &d.geometry;
    }
    if (lastMesh) distances.emplace_back(rank[*lastMesh], &d);
  }
  std::stable_sort(distances.begin(), distances.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  distanceKeys_.reserve(distances.size());
  distances_.reserve(distances.size());
  for (const auto& [key, d] : distances) {
    distanceKeys_.push_back(named_[key]);
    distances_.push_back(d);
  }
}

std::vector<Finding> TemplateMeshChecks::Check(const TemplateMesh& mesh) const {
  std::vector<Finding> out;
  if (!kinds_.Has(mesh.kind)) return out;
  const std::optional<std::string> key = templates_.ObjectsKeyOf(mesh.path);
  if (!key) return out;
  const auto [first, last] = std::equal_range(distanceKeys_.begin(), distanceKeys_.end(), std::string_view(*key));
  if (first != last) {
    const auto at = static_cast<size_t>(first - distanceKeys_.begin());
    out = MeshLodDistances(
        templates_, mesh,
        std::span<const LodDistanceSetting* const>(distances_).subspan(at, static_cast<size_t>(last - first)));
  }
  if (seesWhole_ && !std::binary_search(named_.begin(), named_.end(), std::string_view(*key))) {
    out.push_back(UnusedMesh(mesh));
  }
  return out;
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
  // The include problems a file held beyond those kept, counted where the
  // check would report them.
  for (size_t i = 0; i < in.templates.files.size(); ++i) {
    const TemplateFile& f = in.templates.files[i];
    if (f.inMod && (f.othersNotKept > 0 || (in.seesWhole && f.notFoundNotKept > 0))) byFile[i];
  }
  for (auto& [file, findings] : byFile) {
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    const TemplateFile& f = in.templates.files[file];
    const int64_t notListed = f.inMod ? f.othersNotKept + (in.seesWhole ? f.notFoundNotKept : 0) : 0;
    out.files.push_back({file, std::move(findings), notListed});
  }
  for (auto& [mesh, findings] : byMesh) out.meshes.push_back({mesh, std::move(findings)});
  return out;
}

}  // namespace vellmark
