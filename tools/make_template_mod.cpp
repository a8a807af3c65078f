// Writes a mod of object templates with a fault of each kind planted in
// every 50 objects, and prints the faults, one a line: CHECK FILE LINE
// (FILE below the top folder objects; LINE 0 for a finding on a mesh's row).
//   make-template-mod [--objects N] [--packed] [--clean] OUTPUT_FOLDER
#include <cstdlib>
#include <iostream>
#include <string>

#include "support/template_mod.h"

int main(int argc, char** argv) {
  vellmark::testing::TemplateModShape shape;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--objects" && i + 1 < argc) shape.objects = std::atoi(argv[++i]);
    else if (arg == "--packed") shape.packed = true;
    else if (arg == "--clean") shape.faults = false;
    else if (out.empty() && !arg.starts_with("-")) out = arg;
    else out.clear(), i = argc;
  }
  if (out.empty() || shape.objects <= 0) {
    std::cerr << "usage: make-template-mod [--objects N] [--packed] [--clean] OUTPUT_FOLDER\n";
    return 2;
  }
  for (const auto& f : vellmark::testing::WriteTemplateMod(out, shape)) {
    std::cout << f.check << ' ' << f.file << ' ' << f.line << '\n';
  }
  return 0;
}
