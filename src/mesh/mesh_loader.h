#pragma once
// Reads one mesh file into a MeshState, front to back.
//
// What comes back: LoadMesh fills the caller's MeshState in reading order
// (the layout is in mesh/mesh_layout.h, the model in mesh/mesh_state.h) and
// returns a LoadResult. On success every field of the file is in the model,
// MeshLoaded is set, and the result's ok is true. Counts are as the file
// gives them; offsets and lengths are in bytes from the start of the file.
//
// How failure shows: ok is false, description holds one line (what failed,
// the offset, the file size and the path), failOffset the offset where
// reading stopped, and MeshLoaded stays false. The model keeps what was read
// up to the failure and, behind it, whatever an earlier load left: after a
// failure only head (when headerRead is set) may be used. Nothing is thrown
// for a bad file; a file that cannot be opened leaves the model untouched.
//
// Who owns what: the caller owns the MeshState and may load file after file
// into the same one; its lists keep their storage between loads, and each
// successful load gives exactly what a load into a fresh MeshState gives.
// The loader keeps nothing after it returns: the file is closed, and no
// reference to the source, the path or the trace sink is kept. With Fast
// Mode set, vertdata and indexdata are neither sized nor read: they keep
// what an earlier load left, and nobody may read them.
//
// Memory: whatever a file claims and whatever its real size, one load holds
// at most kLoadShare bytes. The records (and strings) may take
// LoadOptions::recordBudget; the vertex and index blocks either go to a
// BlockVisitor in chunks of kBlockChunkBytes, and the model keeps neither,
// or they are kept whole in vertdata and indexdata when together they fit
// in kKeptBlocksBudget. A file past these limits fails to load, with the
// reason, like any other bad file.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mesh/byte_source.h"
#include "mesh/mesh_state.h"
#include "platform/file_system.h"

namespace vellmark {

// Receives the loader's trace lines. A null sink discards them, and then no
// line is formatted at all.
using LogLine = std::function<void(std::string_view line)>;

inline constexpr int64_t kLoadShare = int64_t{64} << 20;
inline constexpr int64_t kDefaultRecordBudget = kLoadShare / 2;
inline constexpr int64_t kKeptBlocksBudget = kLoadShare / 2 - (int64_t{1} << 20);
inline constexpr size_t kBlockChunkBytes = size_t{1} << 20;

// Receives the vertex and index blocks as the loader reads them, front to
// back, in chunks of at most kBlockChunkBytes; first is the index of the
// chunk's first value in its block. A chunk stays valid only during the
// call. Blocks of 0 values give no call.
class BlockVisitor {
 public:
  virtual ~BlockVisitor() = default;
  // Before the vertex floats: the three counts are in the model. A visitor
  // may keep what the checks need in mesh.streamed until the load returns.
  virtual void VertexBlockBegins(MeshState& /*mesh*/) {}
  virtual void VertexFloats(int64_t /*first*/, std::span<const float> /*floats*/) {}
  // After indexnum is read: true has the loader read the index block whole
  // into mesh.indexdata (whose storage stays from file to file) instead of
  // streaming it through Indices. The visitor answers within its own bound.
  virtual bool KeepIndexBlock(MeshState& /*mesh*/) { return false; }
  virtual void Indices(int64_t /*first*/, std::span<const int16_t> /*indices*/) {}
};

// Takes the blocks and keeps nothing: for a load that wants the trace or
// the records alone, whatever the size of its blocks.
BlockVisitor& DiscardBlocks();

struct LoadOptions {
  bool fastMode = false;           // skip the vertex and index blocks
  const LogLine* trace = nullptr;  // null: discard
  // Bytes the model's records (geoms, LODs, materials, maps, rigs, bones,
  // nodes, attributes) may take in memory; a file whose counts would take
  // more fails to load. A record costs up to eight times its bytes in the
  // file, so the counts' check against the bytes left does not bound this.
  int64_t recordBudget = kDefaultRecordBudget;
  // Set: the vertex and index blocks go to it in chunks and the model keeps
  // neither (vertdata and indexdata are left empty), unless it asks for the
  // index block whole (KeepIndexBlock). Null: both are kept whole, within
  // kKeptBlocksBudget.
  BlockVisitor* blocks = nullptr;
  // The kind to read the file as; unset: the kind its extension names (a
  // static mesh for an extension of no kind).
  std::optional<MeshKind> kind = std::nullopt;
};

struct LoadResult {
  bool ok = false;
  bool headerRead = false;  // the file's own 20-byte header reached mesh.head
  // One line: what failed, at which offset, the file size and the path.
  // Empty on success.
  std::string description;
  // The offset where reading stopped, the one description names: where a
  // read that would run past the end began, or just after a count that is
  // negative or too large. The ">>> error at" trace line gives the same.
  // -1 on success, and when the file could not be opened.
  int64_t failOffset = -1;
};

// Loads the file at path (in the scanner's "\" form) into mesh. The kind
// comes from the path's extension, lower-cased: "bundledmesh" and
// "skinnedmesh" name theirs, anything else is a static mesh.
LoadResult LoadMesh(const FileSystem& fs, std::string_view path, MeshState& mesh,
                    const LoadOptions& options = {});
// The same on a file the caller opened: file, or null with the reason the
// open failed.
LoadResult LoadMeshFrom(std::unique_ptr<InputFile> file, std::string_view reason, std::string_view path,
                        MeshState& mesh, const LoadOptions& options = {});

// Loads from a source the caller owns (bytes in memory, an open file); path
// only names the file in messages and decides its kind by its extension.
LoadResult LoadMeshFromSource(ByteSource& source, std::string_view path, MeshState& mesh,
                              const LoadOptions& options = {});

// Clears MeshLoaded and the two single values u1 and u2; nothing else.
void ResetMesh(MeshState& mesh);

}  // namespace vellmark
