// A mod of 1,000 good meshes mixed with 1,000 hostile ones and a tree of
// hostile links. Every good file's row must equal its row from a scan of
// the good files alone; every hostile file has its row, and its message
// exactly when the row is marked failed; the link tree gives its rows and no
// other; the run finishes.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "analysis/mesh_checks.h"
#include "hostile_mod.h"
#include "mesh/mesh_loader.h"
#include "support/scan_recorder.h"
#include "support/temp_tree.h"
#include "util/text.h"

namespace vellmark {
namespace {

using testing::Expect;
using testing::ModFile;
using testing::ScanRecorder;
using testing::TempTree;

// Sizes the good set and the generated hostile set alike; the sparse meshes come on top of the
// hostile thousand.
constexpr int kEach = 1000;

struct ScanResult {
  std::vector<ResultRow> rows;
  std::vector<std::string> loadErrors;
  bool ranToTheEnd = false;
};

// The type must be a name KindOfName knows, because its result is dereferenced unchecked. The
// recorder is new for each call and needs its mod, kind and mode before Run, so no rows carry over
// from one scan to the next.
ScanResult Scan(const std::string& root, const std::string& type, bool fast) {
  ScanRecorder host;
  host.mod = root;
  host.kind = *KindOfName(type);
  host.fast = fast;
  host.Run(NativeFileSystem());
  return {host.rows, host.loadErrors, host.RanToTheEnd()};
}

// The row's path below the mod root, in native form.
std::string Relative(const std::string& root, const ResultRow& row) {
  const std::string native = ToNativePath(row.filename);
  // The search starts at the root's length, so it finds the slash just after the root. With root
  // "/tmp/t", the path "/tmp/t/d03/a.staticmesh" has that slash at index 6 and gives
  // "d03/a.staticmesh". A root ending in a slash would lose the first folder as well.
  return native.substr(native.find('/', root.size()) + 1);
}

// Both trees are built once for the suite and held in static members, since gtest makes a new
// fixture object for each test. The mixed tree holds everything; the other holds only the good
// meshes and the textures, and serves as the reference.
class HostileScan : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    good_ = new std::vector<ModFile>(testing::GoodMeshes(kEach));
    hostile_ = new std::vector<ModFile>(testing::HostileMeshes(kEach));
    // Sparse meshes join the hostile list so that the name lookup and the row count include them;
    // their size of 0 or more tells them apart later.
    for (ModFile& f : testing::SparseMeshes()) hostile_->push_back(std::move(f));
    mixed_ = new TempTree;
    alone_ = new TempTree;
    // Both trees need the same textures, or the texture memory of a good mesh would differ between
    // the two scans.
    for (const ModFile& f : testing::Textures()) {
      mixed_->File(f.relative, f.bytes);
      alone_->File(f.relative, f.bytes);
    }
    for (const ModFile& f : *good_) {
      mixed_->File(f.relative, f.bytes);
      alone_->File(f.relative, f.bytes);
    }
    for (const ModFile& f : *hostile_) testing::WriteModFile(mixed_->Root(), f);
    links_ = new testing::LinkTree(testing::HostileLinks());
    for (const ModFile& f : links_->files) mixed_->File(f.relative, f.bytes);
    // The outcome is kept for the test to assert, as the expected link rows hold only if the links
    // exist.
    linksMade_ = testing::MakeLinks(mixed_->Root(), links_->links);
  }
  static void TearDownTestSuite() {
    delete mixed_;
    delete alone_;
    delete good_;
    delete hostile_;
    delete links_;
  }

  static std::vector<ModFile>* good_;
  static std::vector<ModFile>* hostile_;
  static TempTree* mixed_;
  static TempTree* alone_;
  static testing::LinkTree* links_;
  static bool linksMade_;
};

std::vector<ModFile>* HostileScan::good_ = nullptr;
std::vector<ModFile>* HostileScan::hostile_ = nullptr;
TempTree* HostileScan::mixed_ = nullptr;
TempTree* HostileScan::alone_ = nullptr;
testing::LinkTree* HostileScan::links_ = nullptr;
bool HostileScan::linksMade_ = false;

TEST_F(HostileScan, GoodRowsAreUnchangedAndEveryHostileFileIsReported) {
  ASSERT_TRUE(linksMade_);
  std::map<std::string, const ModFile*> hostileByName;
  // The map points into the hostile list, which must not grow while the map is in use.
  for (const ModFile& f : *hostile_) hostileByName[f.relative] = &f;

  for (const char* type : {"StaticMesh", "BundledMesh", "SkinnedMesh"}) {
    for (bool fast : {false, true}) {
      SCOPED_TRACE(std::string(type) + (fast ? " fast" : " full"));
      const ScanResult alone = Scan(alone_->Root(), type, fast);
      const ScanResult mixed = Scan(mixed_->Root(), type, fast);
      EXPECT_TRUE(alone.ranToTheEnd);
      EXPECT_TRUE(mixed.ranToTheEnd);

      std::map<std::string, const ResultRow*> aloneByName;
      std::vector<std::string> aloneOrder;
      for (const ResultRow& r : alone.rows) {
        // A good mesh that fails on its own cannot serve as a reference, so the test stops here.
        ASSERT_FALSE(r.readFailed) << r.filename;
        aloneByName[Relative(alone_->Root(), r)] = &r;
        aloneOrder.push_back(Relative(alone_->Root(), r));
      }

      std::vector<std::string> goodOrder;
      std::vector<std::pair<std::string, bool>> linkRows;
      size_t failed = 0;
      // Walks the load errors in step with the rows: each failed row takes the next message, so
      // the messages must come in row order.
      size_t errorAt = 0;
      for (size_t n = 0; n < mixed.rows.size(); ++n) {
        const ResultRow& r = mixed.rows[n];
        // Ids count from 1 in row order without gaps, so rows[0] has id 1.
        EXPECT_EQ(r.id, static_cast<int32_t>(n + 1));
        const std::string name = Relative(mixed_->Root(), r);
        if (name.starts_with("links/")) {
          linkRows.push_back({name, r.readFailed});
          if (r.readFailed) {
            ++failed;
            ASSERT_LT(errorAt, mixed.loadErrors.size());
            EXPECT_EQ(mixed.loadErrors[errorAt++], r.loadError);
          }
          // Link rows are compared as one list after the loop, so they stay out of the good order.
          continue;
        }
        if (auto h = hostileByName.find(name); h != hostileByName.end()) {
          const ModFile& f = *h->second;
          // Sparse files are handled apart because their bytes hold only the start of the file; a
          // load from memory would not see the hole.
          if (f.size >= 0) {
            // A sparse file: its blocks stream, its records cannot be held.
            EXPECT_EQ(r.readFailed, f.expect == Expect::Fails) << name << ": " << f.what;
            if (r.readFailed) {
              ++failed;
              ASSERT_LT(errorAt, mixed.loadErrors.size());
              EXPECT_NE(mixed.loadErrors[errorAt++].find(" takes the mesh past the "), std::string::npos) << f.what;
            } else {
              EXPECT_EQ(r.size, f.size) << name;
            }
            continue;
          }
          // The loader run on the same bytes in memory says what the row must show.
          MeshState model;
          MemorySource source(f.bytes);
          const LoadResult expected =
              LoadMeshFromSource(source, ToNativePath(r.filename), model, LoadOptions{fast, nullptr});
          EXPECT_EQ(r.readFailed, !expected.ok) << name << ": " << f.what;
          // The expectation stored with the file is checked as well, since a scan and a direct
          // load that both wrongly accept it would still agree.
          if (f.expect == Expect::Fails || (f.expect == Expect::FailsInFull && !fast)) {
            EXPECT_TRUE(r.readFailed) << name << ": " << f.what;
          }
          if (r.readFailed) {
            ++failed;
            ASSERT_LT(errorAt, mixed.loadErrors.size());
            EXPECT_EQ(mixed.loadErrors[errorAt++], expected.description) << f.what;
            // A failed row shows no size and no issue text; its message is found in the load
            // errors alone.
            EXPECT_EQ(r.size, 0);
            EXPECT_EQ(r.error, "");
          } else {
            // The textures it names, found below the same root.
            TextureLookup lookup(NativeFileSystem(), mixed_->Root() + "\\");
            std::vector<NamedTexture> textures;
            // GetTexMem fills the texture list from the model loaded above, so it must run before
            // CheckMesh, which reads that list.
            GetTexMem(model, lookup, nullptr, &textures);
            const MeshFindings findings = CheckMesh(model, fast, textures);
            EXPECT_EQ(r.error, findings.error) << name << ": " << f.what;
            EXPECT_EQ(r.u2, findings.u2) << name;
            EXPECT_EQ(r.size, static_cast<int64_t>(f.bytes.size()));
            EXPECT_GE(r.texMem, 0);
            if (f.expect == Expect::NaNsInFull && !fast) {
              EXPECT_NE(r.error.find("NaNs ("), std::string::npos) << name;
            }
          }
          continue;
        }
        // A name that is neither a link nor a hostile file must be a good one; a stray row fails
        // the lookup below.
        goodOrder.push_back(name);
        auto a = aloneByName.find(name);
        ASSERT_NE(a, aloneByName.end()) << name;
        const ResultRow& e = *a->second;
        EXPECT_FALSE(r.readFailed) << name;
        EXPECT_EQ(r.size, e.size) << name;
        EXPECT_EQ(r.texMem, e.texMem) << name;
        EXPECT_EQ(r.error, e.error) << name;
        EXPECT_EQ(r.ver, e.ver) << name;
        EXPECT_EQ(r.u2, e.u2) << name;
      }
      // Comparing whole lists catches a good row that is missing, repeated or moved by its hostile
      // neighbours.
      EXPECT_EQ(goodOrder, aloneOrder);
      // The link tree holds static meshes only.
      const bool staticKind = LowerAscii(type) == "staticmesh";
      EXPECT_EQ(linkRows, staticKind ? links_->rows : decltype(linkRows){});
      size_t hostileOfKind = 0;
      // Counts by extension, adding 1 for a match and 0 otherwise: "StaticMesh" matches names
      // ending in ".staticmesh".
      for (const ModFile& f : *hostile_) hostileOfKind += f.relative.ends_with("." + LowerAscii(type));
      EXPECT_EQ(mixed.rows.size(), alone.rows.size() + hostileOfKind + linkRows.size());
      // Reaching the end of the messages shows that none is left over without a failed row.
      EXPECT_EQ(errorAt, mixed.loadErrors.size());
      EXPECT_EQ(failed, mixed.loadErrors.size());
      // A floor on the failures, so that the run cannot pass with hostile files that mostly load.
      EXPECT_GT(failed, 200u);
    }
  }
}

}  // namespace
}  // namespace vellmark
