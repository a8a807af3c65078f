// Writes the demo mod tree: make-demo-mod OUTPUT_FOLDER
#include <iostream>

#include "support/demo_mod.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make-demo-mod OUTPUT_FOLDER\n";
    return 2;
  }
  vellmark::testing::WriteDemoMod(argv[1]);
  return 0;
}
