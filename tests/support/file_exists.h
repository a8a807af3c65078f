#pragma once

#include <string_view>

#include "platform/file_system.h"

namespace vellmark::testing {

// True when path names a plain file (links followed) that is not hidden or
// system. An empty path and every failure of the lookup give false.
inline bool FileExists(const FileSystem& fs, std::string_view path) {
  if (path.empty()) return false;
  const std::optional<FileInfo> info = fs.Stat(path);
  return info && info->kind == EntryKind::File && !info->hidden;
}

}  // namespace vellmark::testing
