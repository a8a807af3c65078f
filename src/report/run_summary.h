#pragma once
// What a run found, counted row by row: files, files with findings by
// check, unreadable files, total TexMem, and textures named and found.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/check_table.h"
#include "report/report_options.h"
#include "scan/result_row.h"

namespace vellmark {

class RunSummary {
 public:
  // Findings of ignored checks are not counted.
  explicit RunSummary(CheckSet ignored = {}) : ignored_(ignored) {}

  void Add(const ResultRow& row);
  // A folder of the tree that could not be listed.
  void AddFolderNotListed() { ++foldersNotListed_; }

  int64_t Files() const { return files_; }
  int64_t FilesWithFindings() const { return withFindings_; }
  int64_t FilesWith(Check check) const { return byCheck_[static_cast<size_t>(check)]; }
  int64_t Unreadable() const { return unreadable_; }
  int64_t FoldersNotListed() const { return foldersNotListed_; }
  int64_t TexMem() const { return texMem_; }
  int64_t TexturesNamed() const { return texturesNamed_; }  // summed over the rows
  int64_t TexturesFound() const { return texturesFound_; }

  // Whether the run fails under the rule: unreadable files and folders not
  // listed fail unless the rule is Never; findings fail under Findings.
  bool Fails(FailOn rule) const;

  // One line: "7 files, 4 with findings (nan 1, duplicate 1, mixup 1,
  // drawcalls 1, polycount 1), 1 unreadable, TexMem 22528 bytes", with
  // ", 2 folders not listed" when there were such.
  std::string Text() const;

  // When the meshes named textures and not one of them was found, the
  // sentence that says the mod root (given in native form) is probably
  // wrong; empty otherwise.
  std::string TextureHint(std::string_view modRoot) const;

 private:
  CheckSet ignored_;
  int64_t files_ = 0;
  int64_t withFindings_ = 0;
  std::array<int64_t, kCheckCount> byCheck_{};
  int64_t unreadable_ = 0;
  int64_t foldersNotListed_ = 0;
  int64_t texMem_ = 0;
  int64_t texturesNamed_ = 0;
  int64_t texturesFound_ = 0;
};

}  // namespace vellmark
