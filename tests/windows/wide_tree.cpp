/*
 * Builds a uniquely named folder tree below the user's temporary folder and deletes it when the
 * object is destroyed. The constructor fixes the wide root and derives the UTF-8 root from it. The
 * writing methods turn UTF-8 relative paths into the prefixed wide form, while Path gives callers
 * the same place without the prefix. Setup failures throw std::runtime_error, whereas removal
 * ignores failed calls.
 */
#include "windows/wide_tree.h"

#ifdef _WIN32

#include <atomic>
#include <stdexcept>

#include "platform/windows_file_system.h"

namespace vellmark::testing {

namespace {

std::wstring Wide(const std::string& text) {
  std::optional<std::wstring> w = WideFromNarrow(text);
  if (!w) throw std::runtime_error("not UTF-8: " + text);
  return *w;
}

// Removes a tree whatever its entries' attributes; links are removed, not followed.
void RemoveTree(const std::wstring& verbatim) {
  WIN32_FIND_DATAW data;
  const HANDLE h = FindFirstFileW((verbatim + L"\\*").c_str(), &data);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      // These two entries name the folder itself and its parent, not contents to delete.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = verbatim + L"\\" + name;
      // A read-only file cannot be deleted, so its attributes are reset first. The tests below
      // still use the bits captured in data.
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      if (folder && !link) {
        RemoveTree(path);
      } else if (folder) {
        // A link to a folder is itself a directory entry, which DeleteFileW would refuse.
        RemoveDirectoryW(path.c_str());
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(h, &data));
    // The search handle holds the folder open, so it is closed before the folder is removed.
    FindClose(h);
  }
  SetFileAttributesW(verbatim.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryW(verbatim.c_str());
}

}  // namespace

WideTree::WideTree() {
  // Tells apart trees made by one process within the same clock tick; the process ID does so
  // between processes.
  static std::atomic<int> counter{0};
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  // The call returns 0 on failure and the needed size when the buffer is too small.
  if (n == 0 || n > MAX_PATH) throw std::runtime_error("no temporary folder");
  wchar_t full[MAX_PATH + 1];
  const DWORD m = GetLongPathNameW(temp, full, MAX_PATH + 1);  // no 8.3 short names
  // If the long form cannot be had, the path is used as GetTempPathW gave it.
  std::wstring base = m != 0 && m <= MAX_PATH ? std::wstring(full, m) : std::wstring(temp, n);
  // The temporary path ends in a separator, and a doubled one is not collapsed in a path with the
  // "\\?\" prefix.
  if (base.back() == L'\\') base.pop_back();
  wroot_ = base + L"\\vellmark-win-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(counter++);
  if (!CreateDirectoryW((L"\\\\?\\" + wroot_).c_str(), nullptr)) {
    throw std::runtime_error("cannot make the test folder");
  }
  root_ = NarrowFromWide(wroot_);
}

WideTree::~WideTree() { RemoveTree(L"\\\\?\\" + wroot_); }

std::string WideTree::Path(const std::string& relative) const {
  std::string rel = relative;
  for (char& c : rel) {
    if (c == '/') c = '\\';
  }
  return root_ + "\\" + rel;
}

std::wstring WideTree::Verbatim(const std::string& relative) const {
  std::wstring rel = Wide(relative);
  // Behind the "\\?\" prefix Windows does not treat "/" as a separator, so it has to be converted
  // here.
  for (wchar_t& c : rel) {
    if (c == L'/') c = L'\\';
  }
  return L"\\\\?\\" + wroot_ + L"\\" + rel;
}

void WideTree::Folder(const std::string& relative) {
  const std::wstring path = Verbatim(relative);
  // Each folder on the way down, from the first one below the root.
  size_t at = 4 + wroot_.size() + 1;
  // The start index skips the 4-character prefix, the root and one separator. For "a/b" the first
  // turn makes "a" and the second "a\b"; on the last turn next is npos, so substr takes the whole
  // path.
  while (true) {
    const size_t next = path.find(L'\\', at);
    // A folder that already exists is fine, so several files can share one.
    if (!CreateDirectoryW(path.substr(0, next).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      throw std::runtime_error("cannot make folder " + relative);
    }
    if (next == std::wstring::npos) break;
    at = next + 1;
  }
}

void WideTree::File(const std::string& relative, const std::vector<uint8_t>& bytes) {
  const size_t cut = relative.find_last_of("/\\");
  if (cut != std::string::npos) Folder(relative.substr(0, cut));
  const HANDLE h = CreateFileW(Verbatim(relative).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + relative);
  DWORD written = 0;
  // An empty vector skips WriteFile, as creating the file was enough. Otherwise a short write
  // counts as a failure.
  const bool ok = bytes.empty() ||
                  (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                   written == bytes.size());
  // Closed before the throw, so a failed write does not leave the file open and in the way of the
  // tree's removal.
  CloseHandle(h);
  if (!ok) throw std::runtime_error("cannot write " + relative);
}

void WideTree::File(const std::string& relative, size_t size) {
  File(relative, std::vector<uint8_t>(size, 'x'));
}

void WideTree::Mark(const std::string& relative, DWORD attributes) {
  // The call replaces the entry's attributes as a whole, so bits that are not passed are cleared.
  if (!SetFileAttributesW(Verbatim(relative).c_str(), attributes)) {
    throw std::runtime_error("cannot set the attributes of " + relative);
  }
}

}  // namespace vellmark::testing

#endif  // _WIN32
