#pragma once
// The problems of one loaded mesh, and its material pairs.

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <span>

#include "analysis/check_thresholds.h"
#include "analysis/findings.h"
#include "analysis/texture_memory.h"
#include "mesh/mesh_state.h"
#include "platform/file_system.h"

namespace vellmark {

struct MeshFindings {
  // What one mesh's findings carry at most, whatever the mesh holds: the
  // first kMaxFindings, whose texture texts take kMaxTextBytes in all; the
  // rest are counted in notListed, not kept.
  static constexpr size_t kMaxFindings = 100;
  static constexpr size_t kMaxTextBytes = size_t{16} << 10;

  // Issue messages joined by "/"; empty when none. When findings were left
  // out, it ends in NotListedMessage(notListed).
  std::string error;
  std::string u2;     // "[matu2,matu3]" per material, geom by geom, LOD by LOD
  std::vector<Finding> findings;  // one per message of error, in the same order
  int64_t notListed = 0;          // findings past the first kMaxFindings
};

// The piece of the issue text that says how many findings a mesh has
// beyond those listed: "299900 more findings not listed".
std::string NotListedMessage(int64_t notListed);

// Adds findings made apart from the mesh's own checks (those over the
// object templates) after the ones listed, within the same limits: error
// gets their messages, and a count of findings not listed stays at its end.
// moreNotListed: findings beyond more, counted only.
void AddFindings(std::vector<Finding> more, std::string& error, std::vector<Finding>& findings, int64_t& notListed,
                 int64_t moreNotListed = 0);

// Where a check appends its findings: the first ones, up to
// MeshFindings::kMaxFindings and kMaxTextBytes of texture texts, are kept
// in the list it was given, the rest only counted, so a mesh naming 300,000
// missing textures costs a count, not 300,000 findings.
class FindingSink {
 public:
  explicit FindingSink(std::vector<Finding>& out) : out_(out), start_(out.size()) {}
  void push_back(Finding f);
  int64_t NotKept() const { return notKept_; }

 private:
  std::vector<Finding>& out_;
  size_t start_;
  size_t textBytes_ = 0;
  bool full_ = false;
  int64_t notKept_ = 0;
};

// What the checks read: the loaded mesh, and the distinct textures it names
// as the texture memory estimate found them.
struct CheckInput {
  const MeshState& mesh;
  std::span<const NamedTexture> textures;
  // The file the mesh was read from, when it can be read again: an index
  // block too large to keep (BlockChecks::kKeptIndices) is then read again
  // in chunks for the index check. Without it such a block goes unchecked.
  InputFile* file = nullptr;
  // Whether the lookup saw every place a texture can come from (the mod
  // root and every archive the mod mounts), so that a texture it did not
  // find is nowhere. Without it a texture not found says nothing.
  bool texturesSeenWhole = false;
  // The numbers drawcalls and polycount compare against.
  CheckThresholds thresholds{};
};

// Runs every check of analysis/check_table.h on a mesh that loaded. With
// fastMode the checks that read the vertex or index data are skipped (the
// loader never read it). The findings of the first five checks come first,
// as they always have; then those of the later ones. Within each of the two
// groups they come in the order of the mesh's parts (geom, LOD, material),
// and by the table's order at the same part; the NaN count, which belongs
// to no part, comes first.
// in.textures and in.texturesSeenWhole say what the texture checks see;
// in.file lets the index check read a large index block again.
MeshFindings CheckMesh(const CheckInput& in, bool fastMode);
MeshFindings CheckMesh(const MeshState& mesh, bool fastMode, std::span<const NamedTexture> textures = {});

// The checks, one function each: each appends its findings in the order of
// the mesh's parts (so the first ones a sink keeps are the first ones).
void CheckNaNs(const CheckInput& in, FindingSink& out);
void CheckDuplicates(const CheckInput& in, FindingSink& out);
void CheckMixups(const CheckInput& in, FindingSink& out);
void CheckDrawCalls(const CheckInput& in, FindingSink& out);
void CheckReduction(const CheckInput& in, FindingSink& out);
void CheckRanges(const CheckInput& in, FindingSink& out);
void CheckTriangles(const CheckInput& in, FindingSink& out);
void CheckIndices(const CheckInput& in, FindingSink& out);
void CheckTextureFiles(const CheckInput& in, FindingSink& out);
void CheckTextureSizes(const CheckInput& in, FindingSink& out);
void CheckMissingTextures(const CheckInput& in, FindingSink& out);
void CheckNonFinite(const CheckInput& in, FindingSink& out);

// The indices of one material's range that are its vnum or more, read as
// the graphics card reads them: as unsigned 16-bit numbers.
struct IndexTally {
  int64_t count = 0;
  int64_t firstValue = -1;
  int64_t firstPosition = -1;  // in the index block; -1 when none
};

// Adds to the tally the indices of chunk that lie in the material's range
// (istart, inum) and are vnum or more. chunk holds the index block's
// indices from position chunkStart on, so the block may be fed in pieces,
// in order.
void TallyIndices(std::span<const int16_t> chunk, int64_t chunkStart, const Mat& mat, IndexTally& tally);

// Indices read at a time when an index block is read again from its file.
inline constexpr int64_t kIndexChunk = int64_t{1} << 19;

// Appends a message to an issue text, with "/" before it unless the text is empty.
void AddError(std::string& issues, std::string_view message);

// True exactly for the bit pattern 0xFFC00000: the quiet NaN the processor
// produces for an invalid operation. Other NaNs and the infinities are false.
inline constexpr uint32_t kNaNBits = 0xFFC00000u;
constexpr bool IsNaN(float value) { return std::bit_cast<uint32_t>(value) == kNaNBits; }

// Number of floats with the bit pattern 0xFFC00000 among the first
// vertstride / vertformat * vertnum floats (nearest integer), counting only
// the floats actually held.
int32_t CountNaNs(const MeshState& mesh);

// Index in vertdata of the first float with that pattern; -1 when none is held.
int64_t FirstNaNIndex(const MeshState& mesh);

// True for a float whose exponent bits are all set (a NaN of any pattern,
// or an infinity) other than the nan check's 0xFFC00000.
constexpr bool IsOtherNonFinite(float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  return (bits & 0x7F800000u) == 0x7F800000u && bits != kNaNBits;
}

// Where a vertex's floats lie, as its attribute records describe them:
// records of types 0 to 3 are one to four 32-bit floats at their offset;
// a record of stream 255 or type 17 ends the list. perVertex is the number
// of 4-byte slots of the vertstride bytes of a vertex, and attributes gives
// for the first of them the attribute record whose float each is, or -1 for
// bytes no float attribute covers (packed colours, bytes); the slots past
// it are covered by none. An offset is 16 bits, so it stays small
// whatever the stride. perVertex is 0 when the records do not describe the
// stride: a float past it or not on a 4-byte boundary, a stride that is no
// multiple of 4, or no float attribute at all.
struct VertexFloatSlots {
  int64_t perVertex = 0;
  std::vector<int32_t> attributes;  // not "slots": Qt takes that word

  explicit VertexFloatSlots(const MeshState& mesh);
  bool Described() const { return perVertex > 0; }
  // The attribute of slot (0 to perVertex - 1), or -1.
  int32_t AttributeAt(int64_t slot) const {
    return slot < static_cast<int64_t>(attributes.size()) ? attributes[static_cast<size_t>(slot)] : -1;
  }
};

// The floats IsOtherNonFinite holds for among the floats the NaN count
// looks at, in the slots of float attributes (VertexFloatSlots), counting
// only the floats held; and the index in vertdata of the first (-1 none).
struct NonFiniteTally {
  int64_t count = 0;
  int64_t first = -1;
};
NonFiniteTally CountNonFinite(const MeshState& mesh, const VertexFloatSlots& floatSlots);
// The same for floats [first, first + floats.size()) of the block, added to
// tally, so that a block may be fed in pieces, in order; counted is how many
// of them lie within the floats the NaN count looks at.
void TallyNonFinite(std::span<const float> floats, int64_t first, int64_t counted, const VertexFloatSlots& floatSlots,
                    NonFiniteTally& tally);

}  // namespace vellmark
