#pragma once
// The fuzz targets as plain functions: the libFuzzer entry points call them,
// and the replay test runs the seeds and every kept finding through them.
// Each one aborts (after a line on stderr) when an invariant breaks.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vellmark::fuzz {

// Input: one flag byte, then the bytes of a mesh file.
//   bit 0     Fast Mode
//   bits 1-2  kind by extension: staticmesh, bundledmesh, skinnedmesh, SkinnedMesh
//   bits 3-4  buffer size of the file source: 16, 100, 4096 or 65536 bytes
// The bytes are loaded twice, from memory into a fresh model and through the
// buffered file source (with trace lines) into a model that held another
// mesh; both loads must agree. A mesh that loads must keep the model's
// invariants, and its checks and texture estimate must run.
void FuzzLoader(std::span<const uint8_t> data);

// Input: one flag byte, then map texts separated by "\n".
//   bit 0     the file system ignores case
//   bits 1-2  form of the mod root: "/mod\", "/mod/\", "\mod\\" or "/mod/./\"
//   bit 3     the lookup's caches hold 4 entries (emptied often) instead of its default
// Each text is looked up below the mod root of a small tree. No lookup may
// ask about a path outside the mod root, and a text can only ever find a
// plain, visible file below it.
void FuzzTexturePath(std::span<const uint8_t> data);

// Input: one flag byte, then the bytes of a zip archive.
//   bits 0-1  size of the pieces entries are read in: 1, 100, 4096 or 1 MiB
// The archive is opened; every folder is listed and every entry read whole
// twice (in pieces of two sizes) and once in part. Listings are in strict
// byte order and agree with Stat; an entry reads as the same bytes each
// time or fails with a reason each time; all entries together inflate to
// no more than deflate's ratio of the archive's length.
void FuzzZipArchive(std::span<const uint8_t> data);

// Input: one flag byte, then the text of a mount list.
//   bit 0     the file system ignores case
//   bit 1     the list is ServerArchives.con (else ClientArchives.con, in lower case)
//   bit 2     the game root is given (else it is found above the mod root)
// The list is read in a small game tree, its archives opened and texture
// texts looked up through them. No lookup may ask about a path outside the
// game's root, and an archive found is one that lies below the mod root or
// the game root.
void FuzzMountLists(std::span<const uint8_t> data);

// Input: one flag byte, then the text of a baseline (SARIF or JSON Lines).
//   bits 0-1  the memory budget: 4 KiB, 64 KiB, 1 MiB or the default
//   bit 2     names are compared ignoring ASCII case
// The text is read twice, to the same problems, or refused with a reason in
// visible form; each unreadable file it names, listed again, is matched,
// and what is not matched is gone.
void FuzzBaseline(std::span<const uint8_t> data);

// Seeds for the targets, made with the project's mesh writer.
struct Seed {
  std::string name;
  std::vector<uint8_t> bytes;  // flag byte included
};
std::vector<Seed> LoaderSeeds();
std::vector<Seed> TexturePathSeeds();
// The archives the reader's tests read, from tests/fixtures/zip/.
std::vector<Seed> ZipArchiveSeeds();
std::vector<Seed> MountListsSeeds();
std::vector<Seed> BaselineSeeds();

}  // namespace vellmark::fuzz
