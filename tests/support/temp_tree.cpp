/*
 * Gives each object a folder of its own below the temporary folder, fills it through WriteFile and
 * deletes it on destruction, ignoring errors there.
 */
#include "support/temp_tree.h"

#include <atomic>
#include <filesystem>
#include <random>
#include <system_error>

#include "support/mesh_writer.h"

namespace vellmark::testing {

namespace fs = std::filesystem;

TempTree::TempTree() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  // The random number keeps test processes apart, the counter the objects within one process.
  const fs::path base = fs::temp_directory_path() /
                        ("vellmark-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
  fs::create_directories(base);
  root_ = base.string();
}

TempTree::~TempTree() {
  std::error_code ec;
  // Give back permissions a test may have taken away, so the tree can go.
  for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Changing permissions follows links, so a link could alter a folder outside the tree. A
    // folder gets its rights back before the increment tries to enter it.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  // The iterator visits only what lies below the root.
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
}

std::string TempTree::Path(const std::string& relative) const {
  return (fs::path(root_) / relative).string();
}

void TempTree::File(const std::string& relative, const std::vector<uint8_t>& bytes) {
  WriteFile(Path(relative), bytes);
}

void TempTree::File(const std::string& relative, size_t size) {
  WriteFile(Path(relative), std::vector<uint8_t>(size, 'x'));
}

void TempTree::Folder(const std::string& relative) { fs::create_directories(Path(relative)); }

}  // namespace vellmark::testing
