/*
 * Makes typed folders absolute, builds file URIs from them, and off Windows replaces a file
 * through a temporary neighbour. A folder that cannot be resolved gives an empty string, which
 * ModRootUri passes on instead of forming a URI.
 */
#include "platform/native_paths.h"

#include <filesystem>
#include <system_error>

#include "util/path.h"

#ifndef _WIN32
#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

namespace vellmark {
namespace {

std::filesystem::path NativePathOf(std::string_view utf8) {
  // The char8_t string makes the bytes read as UTF-8; plain char would mean the active code page
  // on Windows.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

std::string AbsoluteFolder(std::string_view folder) {
  if (folder.empty()) return {};
  try {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(NativePathOf(folder), ec);
    if (ec) return {};
    const std::u8string text = absolute.lexically_normal().u8string();
    return std::string(text.begin(), text.end());
  } catch (const std::exception&) {
    return {};  // text the system cannot convert
  }
}

std::string ModRootUri(std::string_view modRoot) {
  const std::string absolute = AbsoluteFolder(modRoot);
  return absolute.empty() ? std::string() : FolderFileUri(absolute);
}

#ifndef _WIN32
std::optional<std::string> SaveWholeFile(const std::string& path, std::string_view text) {
  // In the target's own folder, so the rename need not cross file systems, which it cannot do.
  const std::string temporary = path + ".vellmark-tmp";
  std::error_code ec;
  std::filesystem::remove(NativePathOf(temporary), ec);  // one left by a write that was cut short
  errno = 0;
  std::FILE* out = std::fopen(temporary.c_str(), "wbx");  // made new, never one that is there
  if (out == nullptr) return std::string(std::strerror(errno != 0 ? errno : EIO));
  int code = 0;
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) code = errno != 0 ? errno : EIO;
  if (std::fflush(out) != 0 && code == 0) code = errno != 0 ? errno : EIO;
  // Buffered bytes may fail only at the flush or close, so both count; the first error is kept.
  if (std::fclose(out) != 0 && code == 0) code = errno != 0 ? errno : EIO;
  if (code == 0) {
    std::filesystem::rename(NativePathOf(temporary), NativePathOf(path), ec);
    if (!ec) return std::nullopt;
  }
  std::filesystem::remove(NativePathOf(temporary), ec);
  // A code still 0 here means the rename failed.
  return code != 0 ? std::string(std::strerror(code)) : "cannot replace the file";
}
#endif

}  // namespace vellmark
