#pragma once
// What a run found, counted row by row: files, files with findings by
// check, unreadable files, TexMem summed over the rows, the distinct
// texture files found, and textures named and found.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "analysis/check_table.h"
#include "report/report_options.h"
#include "scan/result_row.h"

namespace vellmark {

// A size as people read it: "512 bytes" below 1 KiB, else KiB or MiB with
// one decimal and the exact bytes alongside: "14.0 KiB (14336 bytes)".
std::string SizeText(int64_t bytes);

class RunSummary {
 public:
  // Findings of ignored checks are not counted; those of notes are, but
  // fail no run.
  explicit RunSummary(CheckSet ignored = {}, CheckSet notes = {}) : ignored_(ignored), notes_(notes) {}

  void Add(const ResultRow& row);
  // A folder of the tree that could not be listed.
  void AddFolderNotListed() { ++foldersNotListed_; }
  // An archive's entry left out: named again after an earlier entry, named
  // with "..", or a file with a folder's path. It counts as a folder not
  // listed does, for --fail-on.
  void AddEntryLeftOut() { ++entriesLeftOut_; }
  // A folder the walk came to and did not enter (SkippedFolder).
  void AddFolderSkipped() { ++foldersSkipped_; }
  // The archives the mod's mount lists name that are not found, and those
  // found that cannot be read.
  void SetListedArchives(int64_t notFound, int64_t unreadable) {
    archivesNotFound_ = notFound;
    archivesUnreadable_ = unreadable;
  }
  // Why a texture that is not found is no finding of this run (the scan
  // does not see every place a texture can come from), in a few words.
  void SetTexturesNotChecked(std::string why) { texturesNotChecked_ = std::move(why); }
  // The run read the object templates; why their verdicts that a file is
  // not there or a name not created are not given (the view is not
  // whole), in a few words, or empty.
  void SetTemplatesRead(std::string whyNotChecked) {
    templates_ = true;
    templatesNotChecked_ = std::move(whyNotChecked);
  }

  int64_t Files() const { return files_; }
  int64_t FilesWithFindings() const { return withFindings_; }
  int64_t FilesWith(Check check) const { return byCheck_[static_cast<size_t>(check)]; }
  int64_t Unreadable() const { return unreadable_; }
  int64_t FoldersNotListed() const { return foldersNotListed_; }
  int64_t EntriesLeftOut() const { return entriesLeftOut_; }
  // What the walk could not take in: folders not listed and entries left out.
  int64_t WalkFailures() const { return foldersNotListed_ + entriesLeftOut_; }
  int64_t FoldersSkipped() const { return foldersSkipped_; }
  // The rows' TexMem added up: a texture named by two meshes counts twice.
  int64_t TexMem() const { return texMem_; }
  // The texture files found, each counted once for the run however many
  // meshes name it and however its paths are spelled (case, "/" or "\"),
  // and their lengths added up.
  int64_t DistinctTextures() const { return static_cast<int64_t>(distinct_.size()); }
  int64_t DistinctTexMem() const { return distinctTexMem_; }
  int64_t TexturesNamed() const { return texturesNamed_; }  // summed over the rows
  int64_t TexturesFound() const { return texturesFound_; }
  int64_t ArchivesNotFound() const { return archivesNotFound_; }
  // "texture references not checked: WHY" when some texture named was not
  // found and the run could not tell whether it is anywhere; else empty.
  std::string TexturesNotCheckedText() const;
  // "template references not checked: WHY" when the run read the templates
  // without the whole view; else empty.
  std::string TemplatesNotCheckedText() const;
  // For a run that read the templates: "unused meshes: 2 files, 1.0 KiB
  // (1024 bytes)" with the whole view, else TemplatesNotCheckedText();
  // empty for a run that did not read them.
  std::string TemplatesText() const;
  // The meshes no template names (unused-mesh), and their lengths added up.
  int64_t UnusedMeshes() const { return unusedMeshes_; }
  int64_t UnusedBytes() const { return unusedBytes_; }

  // Whether the run fails under the rule: unreadable files, folders not
  // listed and a run without a single file fail unless the rule is Never;
  // findings of checks that are not notes fail under Findings.
  bool Fails(FailOn rule) const;

  // One line: "7 files, 4 with findings (nan 1, duplicate 1, mixup 1,
  // drawcalls 1, polycount 1), 1 unreadable; TexMem summed over rows: 22.0
  // KiB (22528 bytes); distinct textures: 3 files, 14.0 KiB (14336 bytes)",
  // with ", 2 folders not listed", ", 1 listed archive not found" and ", 1
  // listed archive unreadable" after the unreadable files when there were
  // such, "; unused meshes: 2 files, 1.0 KiB (1024 bytes)" after the
  // textures when the run read the templates seeing the mod whole, and "; " with
  // TexturesNotCheckedText() and TemplatesNotCheckedText() at the end
  // when they have one.
  std::string Text() const;
  // Its texture part, for other summaries: "TexMem summed over rows: 22.0
  // KiB (22528 bytes); distinct textures: 3 files, 14.0 KiB (14336 bytes)".
  std::string TexMemText() const;

  // The sentence that says the mod root (given in native form) is probably
  // wrong, when not one of the textures the meshes name was found and some
  // of them lie below a folder the mod has: their first folder is, ignoring
  // case, the name of a folder on the path of a listed file (the mod root,
  // one below it or one above it). Empty otherwise: textures of other
  // folders alone (such as the base game's "Common\...") are no sign of a
  // wrong root.
  std::string TextureHint(std::string_view modRoot) const;

 private:
  CheckSet ignored_;
  CheckSet notes_;
  int64_t files_ = 0;
  int64_t withFindings_ = 0;
  int64_t withFailingFindings_ = 0;  // of checks that are not notes
  std::array<int64_t, kCheckCount> byCheck_{};
  int64_t unreadable_ = 0;
  int64_t foldersSkipped_ = 0;
  int64_t foldersNotListed_ = 0;
  int64_t entriesLeftOut_ = 0;
  int64_t archivesNotFound_ = 0;
  int64_t archivesUnreadable_ = 0;
  std::string texturesNotChecked_;
  bool templates_ = false;
  std::string templatesNotChecked_;
  int64_t unusedMeshes_ = 0;
  int64_t unusedBytes_ = 0;
  int64_t texMem_ = 0;
  int64_t texturesNamed_ = 0;
  int64_t texturesFound_ = 0;
  std::unordered_set<std::string> distinct_;  // found texture paths, compared as TextureKeyOf does
  std::unordered_set<std::string> spellings_;  // found texture paths without facts, as the meshes spell them
  // The files' facts seen (one per file the lookup found, held so that
  // another file's cannot take its address).
  std::unordered_set<std::shared_ptr<const TextureFacts>> factsSeen_;
  int64_t distinctTexMem_ = 0;
  // Until the first texture is found, for the hint: the folder names on the
  // rows' paths and the first folders of the textures not found, lower-cased.
  std::unordered_set<std::string> rowFolders_;
  std::string lastRowFolder_;  // the folder of the last row whose names were taken
  std::unordered_set<std::string> missingFirstFolders_;
};

}  // namespace vellmark
