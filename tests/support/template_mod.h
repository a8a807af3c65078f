#pragma once
// A generated mod whose objects are described by object templates, as a mod
// ships them: each object a folder below objects/props with its .con and
// .tweak files, its mesh, collision mesh and texture; unpacked, or packed
// with the templates in one archive and the rest in another, both mounted
// at Objects. Faults of every kind the template checks find are planted in
// some objects, each once, and listed.

#include <string>
#include <vector>

namespace vellmark::testing {

struct TemplateModShape {
  int objects = 50;     // every 50 objects hold one fault of each kind
  bool packed = false;  // objects_server.zip and objects_client.zip
  bool faults = true;
};

// A fault planted: the check that finds it, the file it is in (below the
// top folder objects, "/"-separated, as the game sees it) and its line
// (0 for a finding on a mesh's row).
struct PlantedFault {
  std::string check;
  std::string file;
  int line = 0;
  bool operator==(const PlantedFault&) const = default;
};

// Writes the mod below root (its mod root, created when missing) and
// returns the faults planted, in the order of the objects.
std::vector<PlantedFault> WriteTemplateMod(const std::string& root, const TemplateModShape& shape);

}  // namespace vellmark::testing
