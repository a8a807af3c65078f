// The file system on Windows, through the wide-character API. Paths arrive
// in the scanner's "\" form as UTF-8 and become UTF-16 only at the calls
// into the system. An entry marked hidden or system counts as hidden. Names
// are compared the way the file system compares them: without regard to case.

#ifdef _WIN32

#include "platform/windows_api.h"

#include <algorithm>
#include <vector>

#include "platform/file_system.h"
#include "platform/native_paths.h"
#include "platform/windows_file_system.h"
#include "util/text.h"
#include "util/text_encoding.h"

namespace vellmark {

namespace {

constexpr DWORD kHiddenBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

bool HasPrefix(std::wstring_view text, std::wstring_view prefix) { return text.starts_with(prefix); }

// Whether a path names a drive or share root, which has no name of its own
// (and whose hidden and system bits say nothing about an entry).
bool NamesRoot(std::wstring_view p) {
  bool unc = false;
  if (HasPrefix(p, L"\\\\?\\UNC\\")) {
    p.remove_prefix(8);
    unc = true;
  } else if (HasPrefix(p, L"\\\\?\\") || HasPrefix(p, L"\\\\.\\")) {
    p.remove_prefix(4);
  } else if (HasPrefix(p, L"\\\\")) {
    p.remove_prefix(2);
    unc = true;
  }
  while (!p.empty() && p.back() == L'\\') p.remove_suffix(1);
  if (unc) {
    // "server\share" and nothing below it.
    const size_t first = p.find(L'\\');
    return first == std::wstring_view::npos || p.find(L'\\', first + 1) == std::wstring_view::npos;
  }
  return p.empty() || (p.size() == 2 && p[1] == L':');
}

EntryKind KindFromAttributes(DWORD attrs) {
  if (attrs & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Folder;
  if (attrs & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
  return EntryKind::File;
}

// Opens a path for its attributes only, following links, folders included.
bool QueryByHandle(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& out) {
  const HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(h, &out) != 0;
  CloseHandle(h);
  return ok;
}

// A folder that cannot be opened for its identity still needs one that no
// other folder shares, or the walk would take it for a folder it is already
// inside: the path's hash, on a volume number no disk reports.
FolderId FallbackId(std::wstring_view path) {
  uint64_t hash = 14695981039346656037ull;
  for (const wchar_t c : path) {
    hash ^= static_cast<uint16_t>(c);
    hash *= 1099511628211ull;
  }
  return FolderId{~0ull, hash};
}

std::string SystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n != 0 && buffer != nullptr) text = NarrowFromWide(std::wstring_view(buffer, n));
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text.empty() ? "system error " + Decimal(code) : text;
}

class WindowsFile final : public InputFile {
 public:
  explicit WindowsFile(HANDLE h) : handle_(h) {}
  ~WindowsFile() override { CloseHandle(handle_); }
  WindowsFile(const WindowsFile&) = delete;
  WindowsFile& operator=(const WindowsFile&) = delete;

  void SetLength(int64_t length) { length_ = length; }
  int64_t Length() const override { return length_; }
  // Asked of archives only: the open handle's volume and file index.
  std::optional<FileId> Identity() const override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_, &info)) return std::nullopt;
    return FileId{info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  }

  int64_t ReadAt(int64_t offset, void* dst, int64_t n) override {
    if (offset < 0 || n < 0) return -1;
    auto* out = static_cast<uint8_t*>(dst);
    int64_t done = 0;
    while (done < n) {
      // The offset travels in the OVERLAPPED record, so no file position is
      // shared between reads; ReadFile takes at most a DWORD per call.
      const auto want = static_cast<DWORD>(std::min<int64_t>(n - done, int64_t{1} << 30));
      const auto at = static_cast<uint64_t>(offset + done);
      OVERLAPPED where{};
      where.Offset = static_cast<DWORD>(at);
      where.OffsetHigh = static_cast<DWORD>(at >> 32);
      DWORD got = 0;
      if (!ReadFile(handle_, out + done, want, &got, &where)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        return -1;
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }

 private:
  HANDLE handle_;
  int64_t length_ = 0;
};

class FindHandle {
 public:
  explicit FindHandle(HANDLE h) : h_(h) {}
  ~FindHandle() {
    if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;

 private:
  HANDLE h_;
};

class WindowsFileSystem final : public FileSystem {
 public:
  std::optional<std::vector<DirEntry>> ListFolder(std::string_view folder) const override {
    const std::optional<std::wstring> base = SystemPath(folder);
    if (!base) return std::nullopt;
    std::wstring prefix = *base;
    // "C:" alone is the current folder of drive C:, as everywhere else.
    const bool driveRelative = prefix.size() == 2 && prefix[1] == L':';
    if (!driveRelative && prefix.back() != L'\\') prefix += L'\\';
    const std::wstring pattern = prefix + L'*';

    WIN32_FIND_DATAW data;
    const HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                      nullptr, FIND_FIRST_EX_LARGE_FETCH);
    std::vector<DirEntry> entries;
    if (h == INVALID_HANDLE_VALUE) {
      // A drive root has no "." or "..", so an empty one matches nothing.
      if (GetLastError() == ERROR_FILE_NOT_FOUND) {
        const DWORD attrs = GetFileAttributesW(base->c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) return entries;
      }
      return std::nullopt;
    }
    const FindHandle guard(h);
    do {
      const std::wstring_view name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      DirEntry entry;
      entry.name = NarrowFromWide(name);
      entry.hidden = (data.dwFileAttributes & kHiddenBits) != 0;
      entry.kind = KindFromAttributes(data.dwFileAttributes);
      entry.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                   (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK || data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
      if (entry.link) {
        // Links (and junctions) are followed: the kind is the target's, and
        // one whose target is gone is neither file nor folder.
        BY_HANDLE_FILE_INFORMATION target;
        if (QueryByHandle(prefix + std::wstring(name), target)) {
          entry.kind = KindFromAttributes(target.dwFileAttributes);
        } else {
          entry.kind = EntryKind::Other;
          entry.dangling = true;
        }
      }
      entries.push_back(std::move(entry));
    } while (FindNextFileW(h, &data));
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
  }

  std::optional<FileInfo> Stat(std::string_view path) const override {
    const std::optional<std::wstring> wide = SystemPath(path);
    if (!wide) return std::nullopt;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide->c_str(), GetFileExInfoStandard, &data)) return std::nullopt;

    FileInfo info;
    info.hidden = (data.dwFileAttributes & kHiddenBits) != 0 && !NamesRoot(*wide);
    DWORD attrs = data.dwFileAttributes;
    uint64_t length = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    if (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
      // A folder is opened for its identity, a link to reach its target.
      BY_HANDLE_FILE_INFORMATION target;
      if (QueryByHandle(*wide, target)) {
        attrs = target.dwFileAttributes;
        length = (uint64_t{target.nFileSizeHigh} << 32) | target.nFileSizeLow;
        info.id = FolderId{target.dwVolumeSerialNumber,
                           (uint64_t{target.nFileIndexHigh} << 32) | target.nFileIndexLow};
      } else if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
        info.kind = EntryKind::Other;  // a link whose target is gone
        return info;
      } else {
        info.id = FallbackId(*wide);
      }
    }
    info.kind = KindFromAttributes(attrs);
    info.length = static_cast<int64_t>(length);
    return info;
  }

  std::unique_ptr<InputFile> OpenRead(std::string_view path, std::string& error) const override {
    const std::optional<std::wstring> wide = SystemPath(path);
    if (!wide) {
      error = "invalid path";
      return nullptr;
    }
    const HANDLE h = CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      const DWORD attrs = GetFileAttributesW(wide->c_str());
      error = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) ? "is a folder"
                                                                                      : SystemMessage(code);
      return nullptr;
    }
    auto file = std::make_unique<WindowsFile>(h);
    // Consoles, pipes and devices are refused before a byte is read: a read
    // from them could wait for ever.
    if (GetFileType(h) != FILE_TYPE_DISK) {
      error = "not a plain file";
      return nullptr;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) {
      error = SystemMessage(GetLastError());
      return nullptr;
    }
    file->SetLength(size.QuadPart);
    return file;
  }

  bool IgnoresCase() const override { return true; }

  std::optional<std::string> RealPath(std::string_view path) const override {
    const std::optional<std::wstring> wide = SystemPath(path);
    if (!wide) return std::nullopt;
    const HANDLE h = CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    // A short buffer first; the longest path the system has, when that is
    // too short (some systems then say so by failing, not by the size).
    std::wstring real(1024, L'\0');
    DWORD got = GetFinalPathNameByHandleW(h, real.data(), static_cast<DWORD>(real.size()), FILE_NAME_NORMALIZED);
    if (got == 0 || got >= real.size()) {
      real.assign(32768, L'\0');
      got = GetFinalPathNameByHandleW(h, real.data(), static_cast<DWORD>(real.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(h);
    if (got == 0 || got >= real.size()) return std::nullopt;
    real.resize(got);
    return NarrowFromWide(real);
  }
};

// The current folder of a drive ("C:"), of the current drive ("\\"), or
// the current folder (empty), as an absolute path.
std::optional<std::wstring> FullPathOf(const std::wstring& relative) {
  if (relative.empty()) {
    const DWORD need = GetCurrentDirectoryW(0, nullptr);
    if (need == 0) return std::nullopt;
    std::wstring out(need, L'\0');
    const DWORD got = GetCurrentDirectoryW(need, out.data());
    if (got == 0 || got >= need) return std::nullopt;
    out.resize(got);
    return out;
  }
  const DWORD need = GetFullPathNameW(relative.c_str(), 0, nullptr, nullptr);
  if (need == 0) return std::nullopt;
  std::wstring out(need, L'\0');
  const DWORD got = GetFullPathNameW(relative.c_str(), need, out.data(), nullptr);
  if (got == 0 || got >= need) return std::nullopt;
  out.resize(got);
  return out;
}

bool IsDriveLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// The "\\?\" form of an absolute path ("C:\...", "\\server\share\..." or
// already "\\?\..."): components are taken as they are written, so a name
// ending in a dot or a space keeps it; empty and "." components drop out
// and ".." takes one back, never above the drive or share.
std::optional<std::wstring> VerbatimOf(std::wstring_view path) {
  std::wstring root;
  if (HasPrefix(path, L"\\\\?\\UNC\\")) {
    root = L"\\\\?\\UNC\\";
    path.remove_prefix(8);
  } else if (HasPrefix(path, L"\\\\?\\")) {
    root = L"\\\\?\\";
    path.remove_prefix(4);
  } else if (HasPrefix(path, L"\\\\")) {
    root = L"\\\\?\\UNC\\";
    path.remove_prefix(2);
  } else if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && path[2] == L'\\') {
    root = L"\\\\?\\";
  } else {
    return std::nullopt;
  }
  // The first components name the volume: "C:", or "server" and "share".
  std::vector<std::wstring_view> parts;
  size_t volumeParts = root.ends_with(L"UNC\\") ? 2 : 1;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(L'\\', start);
    if (end == std::wstring_view::npos) end = path.size();
    const std::wstring_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == L".") continue;
    if (part == L"..") {
      if (parts.size() > volumeParts) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  if (parts.size() < volumeParts) return std::nullopt;
  std::wstring out = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += L'\\';
    out += parts[i];
  }
  if (parts.size() == volumeParts) out += L'\\';  // a volume's root keeps its separator
  return out;
}

}  // namespace

std::string NarrowFromWide(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = static_cast<char16_t>(text[i]);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
      const char32_t low = static_cast<char16_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::optional<std::wstring> WideFromNarrow(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<wchar_t>(lead));
      ++i;
      continue;
    }
    // Sequence length, the lead byte's payload, and the least value that
    // needs this length (anything below is an overlong form).
    size_t len = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
      len = 2;
      cp = lead & 0x1F;
      least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      len = 3;
      cp = lead & 0x0F;
      least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      len = 4;
      cp = lead & 0x07;
      least = 0x10000;
    } else {
      return std::nullopt;
    }
    if (len > text.size() - i) return std::nullopt;
    for (size_t k = 1; k < len; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF) return std::nullopt;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
    i += len;
  }
  return out;
}

std::optional<std::wstring> SystemPath(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::optional<std::wstring> wide = WideFromNarrow(path);
  if (!wide) return std::nullopt;
  std::replace(wide->begin(), wide->end(), L'/', L'\\');
  if (HasPrefix(*wide, L"\\\\.\\")) return wide;  // a device
  if (std::optional<std::wstring> verbatim = VerbatimOf(*wide)) return verbatim;

  // A relative path: joined to the current folder of its drive ("C:x"),
  // the current drive ("\\x") or the current folder ("x"). The system's own
  // resolution is asked only for that folder, as it would cut a dot or a
  // space from the end of a name.
  std::wstring_view rest = *wide;
  std::wstring base;
  if (rest.size() >= 2 && IsDriveLetter(rest[0]) && rest[1] == L':') {
    base = std::wstring(rest.substr(0, 2));
    rest.remove_prefix(2);
  } else if (HasPrefix(rest, L"\\")) {
    base = L"\\";
    rest.remove_prefix(1);
  }
  const std::optional<std::wstring> full = FullPathOf(base);
  if (!full) return std::nullopt;
  return VerbatimOf(*full + L"\\" + std::wstring(rest));
}

std::string ToNativePath(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

std::optional<std::string> SaveWholeFile(const std::string& path, std::string_view text) {
  const std::optional<std::wstring> target = SystemPath(path);
  if (!target) return std::string("invalid path");
  const std::wstring temporary = *target + L".vellmark-tmp";
  DWORD error = ERROR_SUCCESS;
  // Made new, never one that is there (one left by a write cut short goes first).
  DeleteFileW(temporary.c_str());
  const HANDLE out = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
  if (out == INVALID_HANDLE_VALUE) return SystemMessage(GetLastError());
  size_t done = 0;
  while (done < text.size() && error == ERROR_SUCCESS) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, size_t{1} << 30));
    DWORD written = 0;
    if (!WriteFile(out, text.data() + done, chunk, &written, nullptr) || written == 0) {
      error = GetLastError();
      if (error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
    }
    done += written;
  }
  if (!CloseHandle(out) && error == ERROR_SUCCESS) error = GetLastError();
  if (error == ERROR_SUCCESS &&
      !MoveFileExW(temporary.c_str(), target->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
  }
  if (error == ERROR_SUCCESS) return std::nullopt;
  DeleteFileW(temporary.c_str());
  return SystemMessage(error);
}

const FileSystem& NativeFileSystem() {
  static const WindowsFileSystem fs;
  return fs;
}

}  // namespace vellmark

#endif  // _WIN32
