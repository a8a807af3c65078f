// Faults of the folder walk: what the scan reports for each (rows, their
// reasons, the walk's failures, how the run ends), and that the walk never
// opens what is not a plain file nor looks outside the folder it was given.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "hostile_mod.h"
#include "scan/row_columns.h"
#include "support/fault_file_system.h"
#include "support/mesh_writer.h"
#include "support/scan_recorder.h"
#include "support/temp_tree.h"
#include "support/texture_tally.h"

namespace vellmark {
namespace {

namespace fs = std::filesystem;
using testing::FaultFileSystem;
using testing::FsCall;
using testing::LodOf;
using testing::MakeMesh;
using testing::MeshKind;
using testing::ScanRecorder;
using testing::TempTree;
using testing::WriteMesh;

std::vector<uint8_t> Mesh(int32_t polycount = 100) {
  return WriteMesh(MakeMesh(11, {{LodOf(polycount)}}), MeshKind::Static);
}

class WalkFaults : public ::testing::Test {
 protected:
  void SetUp() override { host.mod = tree.Root(); }
  void Scan() { host.Run(fs); }
  // A file right in the start folder: the joined start path keeps a doubled
  // separator there.
  std::string Top(const std::string& name) const { return tree.Root() + "//" + name; }

  // The folders the walk skipped, below the start folder, without separators doubled or trailing.
  std::vector<std::string> Skipped() const {
    std::vector<std::string> out;
    for (const SkippedFolder& s : host.skipped) {
      out.push_back(FaultFileSystem::Normalize(ToNativePath(s.folder)).substr(tree.Root().size() + 1));
    }
    return out;
  }

  TempTree tree;
  FaultFileSystem fs;
  ScanRecorder host;
};

TEST_F(WalkFaults, AFolderThatCannotBeListedIsReportedAndTheWalkGoesOn) {
  tree.File("a.staticmesh", Mesh());
  tree.File("locked/b.staticmesh", Mesh());
  tree.File("z/c.staticmesh", Mesh());
  fs.RefuseListing(tree.Path("locked"));
  Scan();
  EXPECT_EQ(host.Names(), (std::vector<std::string>{"a.staticmesh", "c.staticmesh"}));
  EXPECT_EQ(host.walkErrors, std::vector<std::string>{"cannot list folder: " + tree.Path("locked") + "/"});
  EXPECT_TRUE(host.loadErrors.empty());
  EXPECT_TRUE(host.RanToTheEnd());
}

TEST_F(WalkFaults, AStartFolderThatCannotBeListedIsReported) {
  tree.File("sub/a.staticmesh", Mesh());
  fs.RefuseListing(tree.Path("sub"));
  host.sub = "sub";
  Scan();
  EXPECT_TRUE(host.rows.empty());
  EXPECT_EQ(host.walkErrors, std::vector<std::string>{"cannot list folder: " + tree.Path("sub") + "/"});
  EXPECT_TRUE(host.missingStarts.empty());
  EXPECT_TRUE(host.RanToTheEnd());
  // One that does not exist at all is a missing start, not a walk failure.
  host.sub = "missing";
  Scan();
  EXPECT_TRUE(host.walkErrors.empty());
  EXPECT_EQ(host.missingStarts.size(), 1u);
  EXPECT_EQ(host.modRootMissing, std::vector<bool>{false});
  EXPECT_TRUE(host.RanToTheEnd());
}

TEST_F(WalkFaults, AFolderWithoutReadPermission) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder; the adapter test covers this";
  tree.File("locked/b.staticmesh", Mesh());
  tree.File("z/c.staticmesh", Mesh());
  fs::permissions(tree.Path("locked"), fs::perms::none);
  Scan();
  EXPECT_EQ(host.Names(), std::vector<std::string>{"c.staticmesh"});
  EXPECT_EQ(host.walkErrors.size(), 1u);
  EXPECT_TRUE(host.RanToTheEnd());
}

TEST_F(WalkFaults, AFileThatVanishesBeforeItIsReadKeepsARow) {
  tree.File("a.staticmesh", Mesh());
  tree.File("b.staticmesh", Mesh());
  // The file goes right after its folder was listed.
  fs.After(FsCall::ListFolder, tree.Root(), [&] { fs::remove(tree.Path("a.staticmesh")); });
  Scan();
  ASSERT_EQ(host.rows.size(), 2u);
  EXPECT_TRUE(host.rows[0].readFailed);
  EXPECT_EQ(host.rows[0].ver, std::nullopt);
  EXPECT_FALSE(host.rows[1].readFailed);
  EXPECT_EQ(host.loadErrors, std::vector<std::string>{"cannot open file (No such file or directory): " +
                                                       Top("a.staticmesh")});
  EXPECT_TRUE(host.RanToTheEnd());
}

TEST_F(WalkFaults, AFileThatVanishesAfterItWasReadKeepsItsRow) {
  const std::vector<uint8_t> mesh = Mesh();
  tree.File("a.staticmesh", mesh);
  tree.File("b.staticmesh", mesh);
  // Gone once opened: the open file still reads, the length query finds nothing.
  fs.After(FsCall::OpenRead, tree.Path("a.staticmesh"), [&] { fs::remove(tree.Path("a.staticmesh")); });
  Scan();
  ASSERT_EQ(host.rows.size(), 2u);
  EXPECT_FALSE(host.rows[0].readFailed);
  EXPECT_EQ(host.rows[0].size, 0);
  EXPECT_EQ(host.rows[0].ver, 11);
  EXPECT_EQ(host.rows[1].size, static_cast<int64_t>(mesh.size()));
  EXPECT_TRUE(host.loadErrors.empty());
  EXPECT_TRUE(host.RanToTheEnd());
}

TEST_F(WalkFaults, AFileThatShrinksOrFailsWhileReadIsReported) {
  tree.File("a.staticmesh", Mesh());
  tree.File("b.staticmesh", Mesh());
  tree.File("c.staticmesh", Mesh());
  fs.After(FsCall::OpenRead, tree.Path("a.staticmesh"), [&] { fs::resize_file(tree.Path("a.staticmesh"), 30); });
  fs.FailReadsFrom(tree.Path("b.staticmesh"), 100);
  Scan();
  ASSERT_EQ(host.rows.size(), 3u);
  EXPECT_TRUE(host.rows[0].readFailed);
  EXPECT_TRUE(host.rows[1].readFailed);
  EXPECT_FALSE(host.rows[2].readFailed);
  ASSERT_EQ(host.loadErrors.size(), 2u);
  for (const std::string& e : host.loadErrors) EXPECT_EQ(e.rfind("read error at offset ", 0), 0u) << e;
  EXPECT_TRUE(host.RanToTheEnd());
}

TEST_F(WalkFaults, SymlinkLoopsEnd) {
  tree.File("a/m.staticmesh", Mesh());
  tree.File("b/n.staticmesh", Mesh());
  fs::create_directory_symlink(".", tree.Path("a/self"));
  fs::create_directory_symlink(tree.Root(), tree.Path("a/up"));
  fs::create_directory_symlink("../b", tree.Path("a/to-b"));
  fs::create_directory_symlink("../a", tree.Path("b/to-a"));
  fs::create_symlink("loop.staticmesh", tree.Path("loop.staticmesh"));  // a link to itself
  Scan();
  // Each folder is walked once, where the walk first meets it: b through
  // a/to-b; a/self, a/up, b/to-a and b itself are passed over. The link to
  // itself leads nowhere.
  EXPECT_EQ(host.Names(), (std::vector<std::string>{"loop.staticmesh", "m.staticmesh", "n.staticmesh"}));
  EXPECT_EQ(ToNativePath(host.rows[2].filename), tree.Path("a/to-b/n.staticmesh"));
  EXPECT_EQ(Skipped(), (std::vector<std::string>{"a/self", "a/to-b/to-a", "a/up", "b"}));
  for (const SkippedFolder& s : host.skipped) EXPECT_EQ(s.reason, SkippedFolder::Reason::WalkedAlready) << s.folder;
  EXPECT_EQ(host.loadErrors, std::vector<std::string>{"cannot open file (a link whose target does not exist): " +
                                                       Top("loop.staticmesh")});
  EXPECT_TRUE(host.walkErrors.empty());
  EXPECT_TRUE(host.RanToTheEnd());
}

// The hostile mod's tree of links: each real folder is walked once, links
// out of the mod root are named and never followed, and the rows are the
// same on one thread and on several.
TEST(HostileLinks, AreWalkedOnceAndNeverLeadOutOfTheModRoot) {
  TempTree tree;
  const testing::LinkTree links = testing::HostileLinks();
  for (const testing::ModFile& f : links.files) tree.File("mod/" + f.relative, f.bytes);
  ASSERT_TRUE(testing::MakeLinks(tree.Path("mod"), links.links));
  const std::string root = tree.Path("mod");
  for (int jobs : {1, 4}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    FaultFileSystem fs;
    testing::ScanRecorder host;
    ScanRequest request;
    request.modRoot = root;
    request.jobs = jobs;
    StopFlag stop;
    ScanEngine(fs).Run(request, host, stop);
    EXPECT_EQ(host.finished, 1);

    std::vector<std::pair<std::string, bool>> rows;
    for (const ResultRow& r : host.rows) rows.push_back({ToNativePath(r.filename).substr(root.size() + 1), r.readFailed});
    EXPECT_EQ(rows, links.rows);
    EXPECT_EQ(host.loadErrors,
              (std::vector<std::string>{
                  "cannot open file (a link whose target does not exist): " + root + "/links/gone.staticmesh",
                  "cannot open file (a link that leads out of the mod root): " + root + "/links/out.staticmesh"}));
    ASSERT_GE(host.rows.size(), 3u);
    EXPECT_EQ(testing::PathsOf(host.rows[2].textures), (TextureTally{1, 0, {"links/tex/passwd"}}));

    std::vector<std::string> skipped;
    for (const SkippedFolder& s : host.skipped) {
      const std::string folder = ToNativePath(s.folder);
      skipped.push_back(folder.substr(root.size() + 1, folder.size() - root.size() - 2));
      const bool out = skipped.back() == "links/slash" || skipped.back() == "links/tex";
      EXPECT_EQ(s.reason, out ? SkippedFolder::Reason::LeavesModRoot : SkippedFolder::Reason::WalkedAlready)
          << skipped.back();
    }
    EXPECT_EQ(skipped, links.skipped);
    EXPECT_EQ(host.skipped.back().target, fs::canonical(root).string());  // links/up: the mod root, walked first
    EXPECT_EQ(host.skipped[host.skipped.size() - 2].target, "/etc");
    EXPECT_TRUE(host.walkErrors.empty());
    // Nothing was opened or listed through a link out of the root.
    for (const FaultFileSystem::Call& call : fs.Calls()) {
      EXPECT_FALSE(call.path.ends_with("/links/slash") || call.path.find("/links/slash/") != std::string::npos)
          << call.path;
      EXPECT_FALSE(call.path.ends_with("/links/tex") || call.path.find("/links/tex/") != std::string::npos)
          << call.path;
      EXPECT_NE(call.call == FsCall::OpenRead && call.path.ends_with("out.staticmesh"), true);
    }
  }
}

TEST_F(WalkFaults, ATreeAThousandFoldersDeep) {
  std::string deep;
  for (int i = 0; i < 1000; ++i) {
    deep += "d/";
    if (i == 499) tree.File(deep + "half.staticmesh", Mesh());
  }
  tree.File(deep + "bottom.staticmesh", Mesh());
  Scan();
  EXPECT_EQ(host.Names(), (std::vector<std::string>{"half.staticmesh", "bottom.staticmesh"}));
  EXPECT_FALSE(host.rows[1].readFailed);
  EXPECT_TRUE(host.walkErrors.empty());
  EXPECT_TRUE(host.RanToTheEnd());
}

// A tree that is one chain of folders "d", levels deep below "/deep", with a
// mesh at the bottom, made up on the fly: no path limit, no disk.
class ChainFileSystem final : public FileSystem {
 public:
  ChainFileSystem(int levels, std::vector<uint8_t> mesh) : levels_(levels), mesh_(std::move(mesh)) {}

  std::optional<std::vector<DirEntry>> ListFolder(std::string_view folder) const override {
    const int depth = Depth(folder);
    if (depth < 0 || depth > levels_) return std::nullopt;
    if (depth == levels_) return std::vector<DirEntry>{{"bottom.staticmesh", EntryKind::File, false}};
    return std::vector<DirEntry>{{"d", EntryKind::Folder, false}};
  }
  std::optional<FileInfo> Stat(std::string_view path) const override {
    if (path.ends_with("bottom.staticmesh")) return FileInfo{EntryKind::File, false, Size(), {}};
    const int depth = Depth(path);
    if (depth < 0) return std::nullopt;
    return FileInfo{EntryKind::Folder, false, 0, FolderId{1, static_cast<uint64_t>(depth)}};
  }
  std::unique_ptr<InputFile> OpenRead(std::string_view path, std::string& error) const override;
  bool IgnoresCase() const override { return false; }

 private:
  int64_t Size() const { return static_cast<int64_t>(mesh_.size()); }
  // Levels below "/deep", or -1 for a path outside the chain.
  static int Depth(std::string_view path) {
    const std::string p = FaultFileSystem::Normalize(path);
    if (!p.starts_with("/deep")) return -1;
    int depth = 0;
    for (size_t at = 5; at < p.size(); at += 2) {
      if (p.compare(at, 2, "/d") != 0) return -1;
      ++depth;
    }
    return depth;
  }
  int levels_;
  std::vector<uint8_t> mesh_;
};

class BytesFile final : public InputFile {
 public:
  explicit BytesFile(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  int64_t Length() const override { return static_cast<int64_t>(bytes_.size()); }
  int64_t ReadAt(int64_t offset, void* dst, int64_t n) override {
    const int64_t take = std::max<int64_t>(0, std::min(n, Length() - offset));
    if (take > 0) std::memcpy(dst, bytes_.data() + offset, static_cast<size_t>(take));
    return take;
  }

 private:
  const std::vector<uint8_t>& bytes_;
};

std::unique_ptr<InputFile> ChainFileSystem::OpenRead(std::string_view path, std::string& error) const {
  if (path.ends_with("bottom.staticmesh")) return std::make_unique<BytesFile>(mesh_);
  error = "No such file or directory";
  return nullptr;
}

// Runs f on a thread of its own with a stack of the given size.
void OnSmallStack(size_t stackBytes, const std::function<void()>& f) {
  pthread_attr_t attr;
  ASSERT_EQ(::pthread_attr_init(&attr), 0);
  ASSERT_EQ(::pthread_attr_setstacksize(&attr, stackBytes), 0);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(::pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&f)), 0);
  ::pthread_join(thread, nullptr);
  ::pthread_attr_destroy(&attr);
}

// Where paths may be long (Windows takes 32,767 characters), a tree can be
// many thousands of folders deep; the walk's use of the stack must not grow
// with the depth.
TEST(WalkDepth, AChainOfThreeThousandFoldersOnASmallStack) {
  // Walked by recursion, this depth takes about a megabyte of stack.
  const ChainFileSystem chain(3000, Mesh());
  testing::ScanRecorder host;
  host.mod = "/deep";
  // With one job the engine walks and loads on the thread that runs it.
  ScanRequest request = host.Request();
  request.jobs = 1;
  StopFlag stop;
  ScanEngine engine(chain);
  OnSmallStack(128 * 1024, [&] { engine.Run(request, host, stop); });
  ASSERT_EQ(host.rows.size(), 1u);
  EXPECT_FALSE(host.rows[0].readFailed);
  EXPECT_EQ(host.rows[0].filename.size(), 5 + 2 * 3000 + 18u);
  EXPECT_TRUE(host.walkErrors.empty());
  EXPECT_EQ(host.finished, 1);
}

// A chain of folders deeper than any path the system takes, made and
// removed one level at a time relative to the last.
class DeepChain {
 public:
  DeepChain(const std::string& base, int levels, const std::string& name) : base_(base), name_(name) {
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < levels && fd >= 0; ++i) {
      ::mkdirat(fd, name.c_str(), 0755);
      const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
      fds_.push_back(fd);
      fd = next;
    }
    fds_.push_back(fd);
  }
  ~DeepChain() {
    // Innermost first: empty each level, then remove it from its parent.
    for (size_t i = fds_.size(); i-- > 0;) {
      Empty(fds_[i]);
      if (i > 0) ::unlinkat(fds_[i - 1], name_.c_str(), AT_REMOVEDIR);
      ::close(fds_[i]);
    }
  }
  // The folder at this depth (0: base), as an open descriptor.
  int At(size_t depth) const { return fds_[depth]; }
  size_t Levels() const { return fds_.size() - 1; }
  void File(size_t depth, const std::string& file, const std::vector<uint8_t>& bytes) const {
    const int fd = ::openat(fds_[depth], file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }

 private:
  void Empty(int fd) const {
    const int dup = ::dup(fd);
    DIR* dir = ::fdopendir(dup);
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
      const std::string n = e->d_name;
      if (n != "." && n != ".." && n != name_) names.push_back(n);
    }
    ::closedir(dir);
    for (const std::string& n : names) ::unlinkat(fd, n.c_str(), 0);
  }

  std::string base_;
  std::string name_;
  std::vector<int> fds_;
};

TEST_F(WalkFaults, APathLongerThanTheSystemAllows) {
  const std::string name(100, 'd');  // 101 bytes a level: the limit falls near level 40
  tree.Folder("chain");
  DeepChain chain(tree.Path("chain"), 60, name);
  ASSERT_EQ(chain.Levels(), 60u);
  const size_t limit = static_cast<size_t>(::pathconf("/", _PC_PATH_MAX));
  const size_t base = tree.Path("chain").size();
  // The last level whose folder path still fits, with room for a short name.
  const size_t fits = (limit - 1 - base - 30) / (name.size() + 1);
  chain.File(fits, "ok.staticmesh", Mesh());
  chain.File(fits, std::string(200, 'n') + ".staticmesh", Mesh());  // folder fits, the file's path does not
  chain.File(chain.Levels(), "lost.staticmesh", Mesh());
  Scan();
  ASSERT_EQ(host.rows.size(), 2u);
  EXPECT_EQ(host.Names()[0], std::string(200, 'n') + ".staticmesh");
  EXPECT_TRUE(host.rows[0].readFailed);
  EXPECT_EQ(host.Names()[1], "ok.staticmesh");
  EXPECT_FALSE(host.rows[1].readFailed);
  ASSERT_EQ(host.loadErrors.size(), 1u);
  EXPECT_EQ(host.loadErrors[0].rfind("cannot open file (File name too long): ", 0), 0u) << host.loadErrors[0];
  // The first folder too long to list is reported; nothing below it is reached.
  ASSERT_EQ(host.walkErrors.size(), 1u);
  EXPECT_EQ(host.walkErrors[0].rfind("cannot list folder: " + tree.Path("chain") + "/", 0), 0u);
  EXPECT_GT(host.walkErrors[0].size(), limit);
  EXPECT_TRUE(host.RanToTheEnd());
}

TEST_F(WalkFaults, NamesThatAreNotUtf8AreListedByteForByte) {
  const std::vector<uint8_t> mesh = Mesh();
  const std::string names[] = {"\xff\xfe.staticmesh", "caf\xe9.staticmesh", "\xc3\x28/in.staticmesh"};
  for (const std::string& n : names) tree.File(n, mesh);
  Scan();
  ASSERT_EQ(host.rows.size(), 3u);
  for (const std::string& n : names) {
    const ResultRow* row = host.RowEndingIn("/" + n);
    ASSERT_NE(row, nullptr) << n;
    EXPECT_FALSE(row->readFailed);
    EXPECT_EQ(row->size, static_cast<int64_t>(mesh.size()));
  }
  EXPECT_TRUE(host.loadErrors.empty());
  EXPECT_TRUE(host.RanToTheEnd());
}

TEST_F(WalkFaults, FifosSocketsAndDevicesAreNeverOpened) {
  tree.File("a.staticmesh", Mesh());
  ASSERT_EQ(::mkfifo(tree.Path("fifo.staticmesh").c_str(), 0600), 0);
  {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = tree.Path("sock.staticmesh");
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    ::close(s);
  }
  // A character device where the system lets us make one; else a file that
  // the adapter shows as a device.
  if (::mknod(tree.Path("dev.staticmesh").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
    tree.File("dev.staticmesh", Mesh());
    fs.ShowAs(tree.Path("dev.staticmesh"), EntryKind::Other);
  }
  Scan();
  EXPECT_EQ(host.Names(), std::vector<std::string>{"a.staticmesh"});
  for (const char* name : {"fifo.staticmesh", "sock.staticmesh", "dev.staticmesh"}) {
    EXPECT_FALSE(fs.Called(FsCall::OpenRead, tree.Path(name))) << name;
  }
  EXPECT_TRUE(host.loadErrors.empty());
  EXPECT_TRUE(host.RanToTheEnd());
}

TEST_F(WalkFaults, AFileReplacedByAFifoAfterListingFailsWithoutBlocking) {
  tree.File("a.staticmesh", Mesh());
  fs.After(FsCall::ListFolder, tree.Root(), [&] {
    fs::remove(tree.Path("a.staticmesh"));
    ::mkfifo(tree.Path("a.staticmesh").c_str(), 0600);
  });
  Scan();
  ASSERT_EQ(host.rows.size(), 1u);
  EXPECT_TRUE(host.rows[0].readFailed);
  EXPECT_EQ(host.loadErrors, std::vector<std::string>{"cannot open file (not a plain file): " +
                                                       Top("a.staticmesh")});
  EXPECT_TRUE(host.RanToTheEnd());
}

TEST_F(WalkFaults, AnEmptyFileFailsAtOffsetZero) {
  tree.File("a.staticmesh", std::vector<uint8_t>{});
  tree.File("b.staticmesh", Mesh());
  Scan();
  ASSERT_EQ(host.rows.size(), 2u);
  EXPECT_TRUE(host.rows[0].readFailed);
  EXPECT_EQ(host.rows[0].ver, std::nullopt);
  EXPECT_EQ(host.rows[0].size, 0);
  EXPECT_EQ(host.loadErrors, std::vector<std::string>{"unexpected end of file at offset 0 (file size 0): " +
                                                       Top("a.staticmesh")});
  EXPECT_FALSE(host.rows[1].readFailed);
  EXPECT_TRUE(host.RanToTheEnd());
}

TEST_F(WalkFaults, AMeshNameThatLinksToAFolderIsWalkedAsAFolder) {
  tree.File("data/m.staticmesh", Mesh());
  fs::create_directory_symlink("data", tree.Path("x.staticmesh"));
  fs::create_directory_symlink(".", tree.Path("y.staticmesh"));  // and back to where it stands
  Scan();
  // data is walked first; x.staticmesh leads there again, y.staticmesh to the root.
  EXPECT_EQ(host.Names(), (std::vector<std::string>{"m.staticmesh"}));
  EXPECT_EQ(ToNativePath(host.rows[0].filename), tree.Path("data/m.staticmesh"));
  EXPECT_FALSE(fs.Called(FsCall::OpenRead, tree.Path("x.staticmesh")));
  EXPECT_FALSE(fs.Called(FsCall::OpenRead, tree.Path("y.staticmesh")));
  EXPECT_TRUE(host.loadErrors.empty());
  EXPECT_TRUE(host.RanToTheEnd());
}

// On POSIX a name may hold "\", which the scanner's paths take as a
// separator: such a name cannot be addressed, and must never lead the walk
// or the loader to another file or out of the start folder.
TEST_F(WalkFaults, NamesHoldingABackslashNeverLeadElsewhere) {
  tree.File("mod/secret.staticmesh", Mesh(7));
  tree.File("outside.staticmesh", Mesh(7));
  tree.Folder("mod/sub/x");
  tree.File("mod/sub/x\\..\\..\\secret.staticmesh", Mesh());             // would be mod/secret
  tree.File("mod/sub/x\\..\\..\\..\\outside.staticmesh", Mesh());      // would be outside mod
  tree.File("mod/sub/x\\..\\..\\..\\/y.staticmesh", Mesh());           // a folder: would be the temp root
  tree.File("mod/sub/ok.staticmesh", Mesh());
  host.mod = tree.Path("mod");
  host.sub = "sub";
  Scan();
  const std::string sub = tree.Path("mod/sub");
  EXPECT_EQ(fs.CallsOutside(sub), std::vector<std::string>{}) << "the walk left the start folder";
  ASSERT_EQ(host.rows.size(), 3u);
  EXPECT_EQ(host.Names()[0], "ok.staticmesh");
  EXPECT_FALSE(host.rows[0].readFailed);
  EXPECT_TRUE(host.rows[1].readFailed);
  EXPECT_TRUE(host.rows[2].readFailed);
  EXPECT_EQ(host.loadErrors,
            (std::vector<std::string>{
                "cannot open file (its name holds \"\\\"): " + sub + "/x\\..\\..\\..\\outside.staticmesh",
                "cannot open file (its name holds \"\\\"): " + sub + "/x\\..\\..\\secret.staticmesh"}));
  // The rows keep the real names, in the platform's form.
  EXPECT_EQ(NativeFilename(host.rows[1]), sub + "/x\\..\\..\\..\\outside.staticmesh");
  EXPECT_EQ(NativeFilename(host.rows[2]), sub + "/x\\..\\..\\secret.staticmesh");
  EXPECT_EQ(NativeFilename(host.rows[0]), sub + "/ok.staticmesh");
  EXPECT_EQ(host.walkErrors,
            std::vector<std::string>{"cannot enter folder (its name holds \"\\\"): " + sub + "/x\\..\\..\\..\\/"});
  EXPECT_TRUE(host.RanToTheEnd());
}

}  // namespace
}  // namespace vellmark
