// The floor: walks a tree and reads the bytes of every mesh file of one kind
// once, and does nothing else. A scan cannot cost less than this.
//   vellmark-bench-floor [--type KIND] [--whole | --scan-calls] [--textures] FOLDER
// Each file is read through a 256 KiB buffer; with --whole it is read into
// one buffer as large as the file instead (kept and grown from file to file),
// which is what holding a mesh's blocks in memory costs at the least. With
// --scan-calls each file is read with the system calls a scan makes for it
// (open, a check that it is a plain file, the reads, close, and its length
// queried by path), which is what a scan costs before it decodes a byte.
// With --textures it also reads the first 148 bytes (a DDS header with its
// DX10 part) of every .dds file in the tree, folder by folder after its
// meshes: what estimating texture memory costs at the least. Every .dds
// counts, named by a mesh or not, as the floor parses no mesh to learn the
// names; where each texture is named by some mesh that is exactly the
// headers a scan reads.
// Hidden entries are skipped, as the scan skips them. Prints the number of
// files and bytes read (with --textures, then the textures and their bytes).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Totals {
  int64_t files = 0;
  int64_t bytes = 0;
  int64_t textures = 0;
  int64_t textureBytes = 0;
  bool failed = false;
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return out;
}

bool HasExtension(std::string_view name, const std::string& ext) {
  const size_t dot = name.rfind('.');
  return dot != std::string_view::npos && Lower(name.substr(dot + 1)) == ext;
}

// Where the bytes go: a fixed buffer, or one that grows to the largest file.
struct Buffer {
  bool whole = false;
  bool scanCalls = false;
  bool textures = false;
  std::unique_ptr<char[]> data;
  size_t size = 0;
};

void ReadFile(const std::string& path, Buffer& buffer, Totals& t) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (buffer.scanCalls ? O_NONBLOCK : 0));
  if (fd < 0) {
    t.failed = true;
    return;
  }
  if (buffer.scanCalls) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) t.failed = true;
    for (int64_t at = 0; at < st.st_size;) {
      const ssize_t got = ::pread(fd, buffer.data.get(), buffer.size, at);
      if (got <= 0) break;
      at += got;
      t.bytes += got;
    }
    ::close(fd);
    if (::stat(path.c_str(), &st) != 0) t.failed = true;
    t.files += 1;
    return;
  }
  if (buffer.whole) {
    struct stat st;
    if (::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) > buffer.size) {
      // Grown as the loader grows its block storage.
      buffer.data.reset();
      buffer.size = std::max(static_cast<size_t>(st.st_size), buffer.size + buffer.size / 2);
      buffer.data = std::make_unique_for_overwrite<char[]>(buffer.size);
    }
  }
  size_t at = 0;
  for (;;) {
    if (buffer.whole && at == buffer.size) break;
    const ssize_t got = ::read(fd, buffer.data.get() + at, buffer.size - at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) t.failed = true;
    if (got <= 0) break;
    t.bytes += got;
    if (buffer.whole) at += static_cast<size_t>(got);
  }
  ::close(fd);
  t.files += 1;
}

// The header of one texture: one open, one read, one close.
void ReadHeader(const std::string& path, Totals& t) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    t.failed = true;
    return;
  }
  char header[148];
  ssize_t got;
  do got = ::read(fd, header, sizeof header);
  while (got < 0 && errno == EINTR);
  if (got < 0) t.failed = true;
  else t.textureBytes += got;
  ::close(fd);
  t.textures += 1;
}

void Walk(const std::string& folder, const std::string& ext, Buffer& buffer, Totals& t) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    t.failed = true;
    return;
  }
  std::vector<std::string> files;
  std::vector<std::string> folders;
  std::vector<std::string> textures;
  const std::string dds = "dds";
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name.empty() || name.front() == '.') continue;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN || type == DT_LNK) {
      struct stat st;
      if (::fstatat(::dirfd(dir), e->d_name, &st, 0) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) folders.emplace_back(name);
    else if (type == DT_REG && HasExtension(name, ext)) files.emplace_back(name);
    else if (type == DT_REG && buffer.textures && HasExtension(name, dds)) textures.emplace_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : files) ReadFile(folder + "/" + name, buffer, t);
  for (const std::string& name : textures) ReadHeader(folder + "/" + name, t);
  for (const std::string& name : folders) Walk(folder + "/" + name, ext, buffer, t);
}

}  // namespace

int main(int argc, char** argv) {
  std::string ext = "staticmesh";
  std::string root;
  Buffer buffer;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--type" && i + 1 < argc) {
      ext = Lower(argv[++i]);
    } else if (arg == "--whole") {
      buffer.whole = true;
    } else if (arg == "--scan-calls") {
      buffer.scanCalls = true;
    } else if (arg == "--textures") {
      buffer.textures = true;
    } else if (root.empty() && !arg.starts_with("--")) {
      root = arg;
    } else {
      std::cerr << "usage: vellmark-bench-floor [--type KIND] [--whole | --scan-calls] [--textures] FOLDER\n";
      return 2;
    }
  }
  if (root.empty()) {
    std::cerr << "usage: vellmark-bench-floor [--type KIND] [--whole | --scan-calls] [--textures] FOLDER\n";
    return 2;
  }
  if (buffer.whole && buffer.scanCalls) {
    std::cerr << "vellmark-bench-floor: --whole and --scan-calls exclude each other\n";
    return 2;
  }
  if (!buffer.whole) {
    // A scan reads a small file with one read of up to 64 KiB.
    buffer.size = buffer.scanCalls ? 64 * 1024 : 256 * 1024;
    buffer.data = std::make_unique_for_overwrite<char[]>(buffer.size);
  }
  Totals t;
  Walk(root, ext, buffer, t);
  std::cout << t.files << " files, " << t.bytes << " bytes";
  if (buffer.textures) std::cout << ", " << t.textures << " textures, " << t.textureBytes << " bytes";
  std::cout << "\n";
  return t.failed ? 1 : 0;
}
