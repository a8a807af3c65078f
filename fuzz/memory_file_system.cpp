/*
 * Keeps a file tree in a map from resolved path to node and answers file system queries from it.
 * The Add calls build the tree, and each stored path brings its parent folders with it. Listing,
 * Stat, RealPath and OpenRead go through Find, which resolves the path, logs it, notes an escape
 * from the jail and then looks up the node. The logs grow even in const calls, so what a caller
 * reads from them depends on the queries made so far.
 */
#include "memory_file_system.h"

#include <algorithm>
#include <cstring>

#include "support/lexical_path.h"
#include "util/text.h"

namespace vellmark::fuzz {

// Reads at most what is left: with 10 bytes, offset 8 and n 5 give 2. Checking offset against size
// first keeps the subtraction positive.
int64_t MemoryInputFile::ReadAt(int64_t offset, void* dst, int64_t n) {
  const int64_t size = Length();
  if (offset < 0 || n < 0) return -1;
  if (offset >= size) return 0;
  const int64_t take = std::min(n, size - offset);
  std::memcpy(dst, bytes_.data() + offset, static_cast<size_t>(take));
  return take;
}

MemoryFileSystem::MemoryFileSystem(std::string jail, bool ignoresCase, bool givesLengths)
    : jail_(Resolve(jail)), ignoresCase_(ignoresCase), givesLengths_(givesLengths) {
  AddFolder("/");
}

std::string MemoryFileSystem::Resolve(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return {};
  return testing::LexicalPath(path, "\\/");
}

// Storing "/mod/textures/a.dds" first makes "/mod" and "/mod/textures" where they are missing. The
// search for cuts starts at 1 to pass over the root's own slash.
void MemoryFileSystem::Add(std::string_view path, Node node) {
  const std::string key = Resolve(path);
  // Parents first, as folders.
  for (size_t cut = key.find('/', 1); cut != std::string::npos; cut = key.find('/', cut + 1)) {
    const std::string parent = key.substr(0, cut);
    if (!nodes_.contains(parent)) nodes_[parent] = Node{EntryKind::Folder, {}, nodes_.size() + 1};
  }
  node.index = nodes_.size() + 1;
  nodes_[key] = std::move(node);
}

void MemoryFileSystem::AddFolder(std::string_view path) { Add(path, Node{EntryKind::Folder, {}, 0}); }
void MemoryFileSystem::AddFile(std::string_view path, std::vector<uint8_t> bytes) {
  Add(path, Node{EntryKind::File, std::move(bytes), 0});
}
void MemoryFileSystem::AddOther(std::string_view path) { Add(path, Node{EntryKind::Other, {}, 0}); }

const MemoryFileSystem::Node* MemoryFileSystem::Find(std::string_view path) const {
  asked_.emplace_back(path);
  const std::string key = Resolve(path);
  if (key.empty()) return nullptr;
  // An escape is only recorded; the lookup still goes on. The character after the jail must be a
  // slash: for jail "/game", "/game2/common.zip" shares the prefix but has '2' there, so it counts
  // as outside.
  if (key != jail_ && !(key.starts_with(jail_) && (jail_ == "/" || key[jail_.size()] == '/'))) {
    escapes_.emplace_back(path);
  }
  if (auto it = nodes_.find(key); it != nodes_.end()) return &it->second;
  if (!ignoresCase_) return nullptr;
  const std::string lower = LowerAscii(key);
  // An exact match has already won; among names differing only in case, the first in byte order is
  // taken.
  for (const auto& [name, node] : nodes_) {
    if (LowerAscii(name) == lower) return &node;
  }
  return nullptr;
}

std::optional<std::vector<DirEntry>> MemoryFileSystem::ListFolder(std::string_view folder) const {
  const Node* node = Find(folder);
  if (node == nullptr || node->kind != EntryKind::Folder) return std::nullopt;
  // The key the node is stored under, in its stored case.
  std::string key;
  for (const auto& [name, n] : nodes_) {
    if (&n == node) key = name;
  }
  const std::string prefix = key == "/" ? "/" : key + "/";
  std::vector<DirEntry> entries;
  for (const auto& [name, n] : nodes_) {
    // Skipping names no longer than the prefix drops the root itself when "/" is listed, and keeps
    // rest non-empty for front().
    if (name.size() <= prefix.size() || !name.starts_with(prefix)) continue;
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    if (rest.find('/') != std::string_view::npos) continue;
    DirEntry entry{std::string(rest), n.kind, rest.front() == '.'};
    if (givesLengths_ && n.kind == EntryKind::File) entry.length = static_cast<int64_t>(n.bytes.size());
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

std::optional<FileInfo> MemoryFileSystem::Stat(std::string_view path) const {
  const Node* node = Find(path);
  if (node == nullptr) return std::nullopt;
  FileInfo info;
  info.kind = node->kind;
  const std::string key = Resolve(path);
  info.hidden = key.size() > 1 && key[key.rfind('/') + 1] == '.';
  info.length = static_cast<int64_t>(node->bytes.size());
  info.id = FolderId{1, node->index};
  return info;
}

std::optional<std::string> MemoryFileSystem::RealPath(std::string_view path) const {
  if (Find(path) == nullptr) return std::nullopt;
  std::string real = Resolve(path);
  std::replace(real.begin(), real.end(), '/', kNativeSeparator);
  return real;
}

std::unique_ptr<InputFile> MemoryFileSystem::OpenRead(std::string_view path, std::string& error) const {
  const Node* node = Find(path);
  if (node == nullptr) {
    error = "No such file or directory";
    return nullptr;
  }
  if (node->kind != EntryKind::File) {
    error = node->kind == EntryKind::Folder ? "is a folder" : "not a plain file";
    return nullptr;
  }
  // The open file views the node's bytes without copying them, so it must not outlive this file
  // system.
  return std::make_unique<MemoryInputFile>(node->bytes);
}

}  // namespace vellmark::fuzz
