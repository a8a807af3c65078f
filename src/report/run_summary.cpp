#include "report/run_summary.h"

#include "util/number.h"
#include "util/text.h"

namespace vellmark {

namespace {

std::string Count(int64_t n, std::string_view one, std::string_view many) {
  return Decimal(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

void RunSummary::Add(const ResultRow& row) {
  ++files_;
  if (row.readFailed) ++unreadable_;
  if (RowHasFindings(row, ignored_)) ++withFindings_;
  std::array<bool, kCheckCount> seen{};
  for (const Finding& f : row.findings) {
    if (ignored_.Has(f.check)) continue;
    seen[static_cast<size_t>(f.check)] = true;
  }
  for (size_t i = 0; i < kCheckCount; ++i) byCheck_[i] += seen[i];
  texMem_ = AddSaturating(texMem_, row.texMem);
  texturesNamed_ += row.textures.named;
  texturesFound_ += row.textures.found;
}

bool RunSummary::Fails(FailOn rule) const {
  switch (rule) {
    case FailOn::Never: return false;
    case FailOn::Unreadable: return unreadable_ > 0 || foldersNotListed_ > 0;
    case FailOn::Findings: return unreadable_ > 0 || foldersNotListed_ > 0 || withFindings_ > 0;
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
  text += ", " + Decimal(unreadable_) + " unreadable, TexMem " + Decimal(texMem_) + " bytes";
  if (foldersNotListed_ > 0) text += ", " + Count(foldersNotListed_, "folder", "folders") + " not listed";
  return text;
}

std::string RunSummary::TextureHint(std::string_view modRoot) const {
  if (texturesNamed_ == 0 || texturesFound_ > 0) return {};
  return "not one of the textures the meshes name was found below the mod root " + std::string(modRoot) +
         ": it is probably not the folder the texture paths start from, so TexMem is 0";
}

}  // namespace vellmark
