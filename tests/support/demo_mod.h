#pragma once

#include <string>

namespace vellmark::testing {

// Writes the demo mod tree below root (a native folder path): meshes of the
// three kinds that show every kind of finding, their textures, a file that
// fails to load, and entries the walk must pass over.
void WriteDemoMod(const std::string& root);

}  // namespace vellmark::testing
