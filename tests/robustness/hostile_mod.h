#pragma once
// A mod of good meshes mixed with hostile ones, for the end-to-end test and
// for measuring a scan over it.

#include <cstdint>
#include <string>
#include <vector>

namespace vellmark::testing {

// What a hostile file must give, by mode.
enum class Expect {
  Fails,          // a failed row in both modes
  FailsInFull,    // a failed row with Fast Mode off; either outcome with it on
  NaNsInFull,     // loads in both modes; with Fast Mode off its issue text counts NaNs
  Either,         // loads or fails; either way it has its row
};

struct ModFile {
  std::string relative;  // "d03/0042-good.staticmesh"
  std::vector<uint8_t> bytes;
  Expect expect = Expect::Either;
  std::string what;      // the hostile change, for messages
  // Above bytes.size(): the file goes on with a hole up to this length, a
  // sparse file that takes no disk space. -1: bytes is the whole file.
  int64_t size = -1;
};

// count good meshes of the three kinds and the format's versions, with
// textures named from textures/.
std::vector<ModFile> GoodMeshes(int count);
// count hostile meshes: truncated at every offset class, counts of -1, 0 and
// 2147483647, vertformat 0, string lengths past the end, NaN-laden blocks.
std::vector<ModFile> HostileMeshes(int count);
// Sparse static meshes whose headers claim blocks or records of hundreds of
// MiB over a hole: a scan must hold its memory to its share whatever they
// claim. Blocks of zeros load; records that cannot be held fail.
std::vector<ModFile> SparseMeshes();
// Writes f below root (a native path), holes included.
void WriteModFile(const std::string& root, const ModFile& f);
// The textures the good meshes name.
std::vector<ModFile> Textures();

// A symbolic link of the mod.
struct ModLink {
  std::string relative;  // "links/up"
  std::string target;    // as stored in the link: "..", "/"
};

// A tree of hostile links below links/: a chain of folders each holding two
// links to the next (a walk that follows both takes 2^n paths), a link up to
// the mod root, links to "/" and to "/etc", a dangling link and a link out
// of the mod root named like meshes, and a mesh naming a texture through
// the link to /etc.
struct LinkTree {
  std::vector<ModFile> files;
  std::vector<ModLink> links;
  // The rows of a StaticMesh scan of the mod below links/, in scan order:
  // the path below the mod root, and whether the row is marked failed.
  std::vector<std::pair<std::string, bool>> rows;
  // The folders the walk skips below links/, in scan order.
  std::vector<std::string> skipped;
};
LinkTree HostileLinks();
// Makes the links below root; false when the system refuses one.
bool MakeLinks(const std::string& root, const std::vector<ModLink>& links);

}  // namespace vellmark::testing
