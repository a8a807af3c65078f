#pragma once
// A folder tree under the user's temporary folder, made and removed through
// the wide-character API, so that names need not fit the ANSI code page and
// paths may be longer than MAX_PATH.

#ifdef _WIN32

#include "platform/windows_api.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vellmark::testing {

class WideTree {
 public:
  WideTree();
  ~WideTree();
  WideTree(const WideTree&) = delete;
  WideTree& operator=(const WideTree&) = delete;

  // UTF-8 path of the root, absolute, with "\" and no trailing separator.
  const std::string& Root() const { return root_; }
  // UTF-8 path of a relative path ("a/b.staticmesh", "/" or "\") below the root.
  std::string Path(const std::string& relative) const;

  // Writes a file (its folders are made as needed).
  void File(const std::string& relative, const std::vector<uint8_t>& bytes);
  void File(const std::string& relative, size_t size);  // size bytes of 'x'
  void Folder(const std::string& relative);
  // Sets the entry's attribute bits (FILE_ATTRIBUTE_HIDDEN, ..._SYSTEM).
  void Mark(const std::string& relative, DWORD attributes);

 private:
  // "\\?\" form of a relative path, which takes any length.
  std::wstring Verbatim(const std::string& relative) const;

  std::wstring wroot_;  // absolute, no trailing separator
  std::string root_;
};

}  // namespace vellmark::testing

#endif  // _WIN32
