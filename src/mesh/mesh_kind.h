#pragma once
// The three kinds of mesh file, told apart by their extensions. Every front
// end lists them in this order, under these names.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vellmark {

enum class MeshKind : uint8_t { Static, Bundled, Skinned };

struct MeshKindInfo {
  MeshKind kind;
  std::string_view extension;    // lower case, without the "."
  std::string_view displayName;  // as the windows list it; lower-cased it is the extension
};

inline constexpr std::array<MeshKindInfo, 3> kMeshKinds = {{
    {MeshKind::Static, "staticmesh", "StaticMesh"},
    {MeshKind::Bundled, "bundledmesh", "BundledMesh"},
    {MeshKind::Skinned, "skinnedmesh", "SkinnedMesh"},
}};

constexpr const MeshKindInfo& InfoOf(MeshKind kind) { return kMeshKinds[static_cast<size_t>(kind)]; }
constexpr std::string_view ExtensionOf(MeshKind kind) { return InfoOf(kind).extension; }
constexpr std::string_view DisplayNameOf(MeshKind kind) { return InfoOf(kind).displayName; }

// The kind whose extension equals ext exactly (ext already lower-cased);
// nullopt for any other text.
constexpr std::optional<MeshKind> KindOfExtension(std::string_view ext) {
  for (const MeshKindInfo& info : kMeshKinds) {
    if (info.extension == ext) return info.kind;
  }
  return std::nullopt;
}

// The kind named by a display name or an extension, in any ASCII case.
constexpr std::optional<MeshKind> KindOfName(std::string_view name) {
  for (const MeshKindInfo& info : kMeshKinds) {
    if (name.size() != info.extension.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      char c = name[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == info.extension[i];
    }
    if (same) return info.kind;
  }
  return std::nullopt;
}

// A set of mesh kinds, for a walk that lists more than one.
class MeshKindSet {
 public:
  constexpr MeshKindSet() = default;
  constexpr explicit MeshKindSet(MeshKind kind) { Add(kind); }
  static constexpr MeshKindSet All() {
    MeshKindSet all;
    for (const MeshKindInfo& info : kMeshKinds) all.Add(info.kind);
    return all;
  }
  constexpr void Add(MeshKind kind) { bits_ |= Bit(kind); }
  constexpr bool Has(MeshKind kind) const { return (bits_ & Bit(kind)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  // The kind, when the set holds exactly one.
  constexpr std::optional<MeshKind> Only() const {
    std::optional<MeshKind> only;
    for (const MeshKindInfo& info : kMeshKinds) {
      if (!Has(info.kind)) continue;
      if (only) return std::nullopt;
      only = info.kind;
    }
    return only;
  }
  constexpr bool operator==(const MeshKindSet&) const = default;

 private:
  static constexpr uint8_t Bit(MeshKind kind) { return static_cast<uint8_t>(1u << static_cast<unsigned>(kind)); }
  uint8_t bits_ = 0;
};

// The kinds named by "all" or by names joined by "," (as KindOfName takes
// them; blanks around a name are allowed). nullopt when a name is unknown
// or empty; bad is then set to it.
constexpr std::optional<MeshKindSet> KindsOfList(std::string_view text, std::string_view& bad) {
  const auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  const std::string_view whole = trim(text);
  if (whole.size() == 3) {
    bool all = true;
    for (size_t i = 0; i < 3 && all; ++i) all = (whole[i] | 0x20) == "all"[i];
    if (all) return MeshKindSet::All();
  }
  MeshKindSet kinds;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const std::string_view name = trim(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
    const std::optional<MeshKind> kind = KindOfName(name);
    if (!kind) {
      bad = name;
      return std::nullopt;
    }
    kinds.Add(*kind);
    if (comma == std::string_view::npos) return kinds;
    start = comma + 1;
  }
}

}  // namespace vellmark
