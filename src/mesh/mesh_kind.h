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

}  // namespace vellmark
