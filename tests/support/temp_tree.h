#pragma once
// A folder tree under the system's temporary folder, removed with the object.

#include <cstdint>
#include <string>
#include <vector>

namespace vellmark::testing {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // Native path of the root, without a trailing separator.
  const std::string& Root() const { return root_; }
  // Native path of a relative path ("a/b.staticmesh") below the root.
  std::string Path(const std::string& relative) const;

  void File(const std::string& relative, const std::vector<uint8_t>& bytes);
  void File(const std::string& relative, size_t size);  // size bytes of 'x'
  void Folder(const std::string& relative);

 private:
  std::string root_;
};

}  // namespace vellmark::testing
