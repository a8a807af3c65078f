/*
 * Keeps running totals over result rows and turns them into the summary text, the pass or fail
 * decision and a hint about the mod root. Add takes the rows one by one; the text methods and
 * Fails read what it has gathered so far. The ignored and note checks are applied while a row is
 * added, so they have to be in place before the first one. Text joins the smaller texts and leaves
 * out those that come back empty.
 */
#include "report/run_summary.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "report/baseline.h"
#include "util/number.h"
#include "util/path.h"
#include "util/text.h"

namespace vellmark {

namespace {

std::string Count(int64_t n, std::string_view one, std::string_view many) {
  return Decimal(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

std::string SizeText(int64_t bytes) {
  if (bytes < 1024) return Count(bytes, "byte", "bytes");
  // One decimal; a value that would read 1024.0 KiB reads 1.0 MiB.
  double value = static_cast<double>(bytes) / 1024.0;
  const char* unit = "KiB";
  // 1048550 bytes are about 1023.97 KiB; times ten and rounded that is 10240, so the value is
  // divided once more and prints as 1.0 MiB. MiB is the largest unit: 3 GiB reads 3072.0 MiB.
  if (std::round(value * 10.0) >= 1024.0 * 10.0) {
    value /= 1024.0;
    unit = "MiB";
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %s", value, unit);
  return std::string(text) + " (" + Decimal(bytes) + " bytes)";
}

void RunSummary::Add(const ResultRow& row) {
  ++files_;
  if (row.readFailed) ++unreadable_;
  if (RowHasFindings(row, ignored_)) {
    ++withFindings_;
    // The second test disregards the notes as well. A row whose one finding belongs to a note
    // check raises withFindings_ but not withFailingFindings_.
    CheckSet passing = ignored_;
    for (const Check check : kAllChecks) {
      if (notes_.Has(check)) passing.Add(check);
    }
    if (RowHasFindings(row, passing)) ++withFailingFindings_;
  }
  // Marks a check once however many findings it has, so three findings of one check in a row add 1
  // to byCheck_, which counts files.
  std::array<bool, kCheckCount> seen{};
  for (const Finding& f : row.findings) {
    if (ignored_.Has(f.check)) continue;
    seen[static_cast<size_t>(f.check)] = true;
    if (f.check == Check::UnusedMesh) {
      ++unusedMeshes_;
      unusedBytes_ = AddSaturating(unusedBytes_, f.meshLength);
    }
  }
  for (size_t i = 0; i < kCheckCount; ++i) byCheck_[i] += seen[i];
  texMem_ = AddSaturating(texMem_, row.texMem);
  texturesNamed_ += row.textures.named;
  texturesFound_ += row.textures.found;
  for (const FoundTexture& t : row.textures.foundFiles) {
    // Meshes name the same few textures again and again: a file whose
    // facts were seen already, or a spelling, needs no key. (The lookup
    // makes a file's facts once while its caches last: facts not seen
    // need the key, whether their spelling was seen or not.)
    if (t.facts) {
      if (!factsSeen_.insert(t.facts).second) continue;
    } else if (!spellings_.insert(t.path.str()).second) {
      continue;
    }
    // The lookup made the key of the texts it found (on the worker).
    if (distinct_.insert(t.key != nullptr ? *t.key : TextureKeyOf(t.path.str())).second) {
      distinctTexMem_ = AddSaturating(distinctTexMem_, t.length);
    }
  }

  // The sets below serve TextureHint alone, which gives nothing once a texture was found, so their
  // memory is released. A new step in Add belongs above this block, or the return would skip it.
  if (texturesFound_ > 0) {
    // The hint can no longer come.
    rowFolders_ = {};
    missingFirstFolders_ = {};
    return;
  }
  // Rows come folder by folder: a folder's names are taken once.
  const std::string_view folder = std::string_view(row.filename).substr(0, row.filename.find_last_of("\\/") + 1);
  if (folder != lastRowFolder_) {
    lastRowFolder_ = folder;
    for (const std::string_view name : PathParts(folder)) rowFolders_.insert(LowerAscii(name));
  }
  for (const std::string& missing : row.textures.missing) {
    const std::vector<std::string_view> parts = PathParts(missing);
    // A bare file name has no folder to compare, so it adds nothing.
    if (parts.size() > 1) missingFirstFolders_.insert(LowerAscii(parts.front()));
  }
}

bool RunSummary::Fails(FailOn rule) const {
  // A run that saw no files counts as unreadable too, so an empty scan fails under every rule but
  // Never.
  const bool unreadable = unreadable_ > 0 || WalkFailures() > 0 || files_ == 0;
  switch (rule) {
    case FailOn::Never: return false;
    case FailOn::Unreadable: return unreadable;
    case FailOn::Findings: return unreadable || withFailingFindings_ > 0;
  }
  return true;
}

std::string RunSummary::Text() const {
  std::string text = Count(files_, "file", "files") + ", " + Decimal(withFindings_) + " with findings";
  std::string byCheck;
  for (const Check check : kAllChecks) {
    const int64_t n = FilesWith(check);
    if (n == 0) continue;
    if (!byCheck.empty()) byCheck += ", ";
    byCheck += std::string(CheckName(check)) + " " + Decimal(n);
  }
  if (!byCheck.empty()) text += " (" + byCheck + ")";
  text += ", " + Decimal(unreadable_) + " unreadable";
  if (foldersNotListed_ > 0) text += ", " + Count(foldersNotListed_, "folder", "folders") + " not listed";
  if (entriesLeftOut_ > 0) {
    text += ", " + Count(entriesLeftOut_, "archive entry", "archive entries") + " left out";
  }
  if (archivesNotFound_ > 0) {
    text += ", " + Count(archivesNotFound_, "listed archive", "listed archives") + " not found";
  }
  if (archivesUnreadable_ > 0) {
    text += ", " + Count(archivesUnreadable_, "listed archive", "listed archives") + " unreadable";
  }
  text += "; " + TexMemText();
  // The unused meshes beside the textures; why template references were
  // not checked after why texture references were not.
  const std::string templates = TemplatesText();
  // This condition and the one two lines down exclude each other, so the text about templates is
  // added at most once.
  if (templatesNotChecked_.empty() && !templates.empty()) text += "; " + templates;
  if (const std::string unchecked = TexturesNotCheckedText(); !unchecked.empty()) text += "; " + unchecked;
  if (!templatesNotChecked_.empty() && !templates.empty()) text += "; " + templates;
  return text;
}

std::string RunSummary::TexMemText() const {
  return "TexMem summed over rows: " + SizeText(texMem_) + "; distinct textures: " +
         Count(DistinctTextures(), "file", "files") + ", " + SizeText(distinctTexMem_);
}

std::string RunSummary::TexturesNotCheckedText() const {
  // With nothing named, 0 >= 0 holds, so a reason is not shown when there was no reference to
  // check.
  if (texturesNotChecked_.empty() || texturesFound_ >= texturesNamed_) return {};
  return "texture references not checked: " + texturesNotChecked_;
}

std::string RunSummary::TemplatesText() const {
  if (!templates_) return {};
  // The reason takes the place of the counts. Without one, a run with no unused meshes still says
  // so: "unused meshes: 0 files, 0 bytes".
  if (!templatesNotChecked_.empty()) return TemplatesNotCheckedText();
  return "unused meshes: " + Count(unusedMeshes_, "file", "files") + ", " + SizeText(unusedBytes_);
}

std::string RunSummary::TemplatesNotCheckedText() const {
  if (!templates_ || templatesNotChecked_.empty()) return {};
  return "template references not checked: " + templatesNotChecked_;
}

std::string RunSummary::TextureHint(std::string_view modRoot) const {
  if (texturesNamed_ == 0 || texturesFound_ > 0) return {};
  bool belowModFolder = false;
  // A missing path that starts with a folder name also found in a row's own path suggests that the
  // root lies too high: a row in mods/a/textures and a missing textures/b.dds share "textures".
  // Add put both sides in lower case, so the comparison ignores case.
  for (const std::string& first : missingFirstFolders_) belowModFolder = belowModFolder || rowFolders_.contains(first);
  if (!belowModFolder) return {};
  return "not one of the textures the meshes name was found below the mod root " + std::string(modRoot) +
         ": it is probably not the folder the texture paths start from, so TexMem is 0";
}

}  // namespace vellmark
