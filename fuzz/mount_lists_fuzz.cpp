// The mount-list target: the input is a mod's mount list, read in a small
// game tree whose archives lie beside the mod and beyond the game's root.

#include <fstream>
#include <iterator>
#include <string_view>

#include "analysis/mount_lists.h"
#include "fuzz_check.h"
#include "fuzz_targets.h"
#include "memory_file_system.h"

namespace vellmark::fuzz {
namespace {

// Reads in binary mode so that line-end translation cannot alter the archive's bytes. A file that
// does not open gives an empty vector.
std::vector<uint8_t> Fixture(const char* name) {
  std::ifstream in(std::string(VELLMARK_ZIP_FIXTURES) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

MemoryFileSystem MakeTree(bool ignoresCase, std::string_view list, std::string_view text) {
  // The fixtures are read from disk once per process; later inputs only copy them into a new tree.
  static const std::vector<uint8_t> demo = Fixture("demo_objects.zip");
  static const std::vector<uint8_t> folders = Fixture("folders.zip");
  MemoryFileSystem fs("/game", ignoresCase, true);
  fs.AddFile(std::string("/game/mods/m/") + std::string(list), std::vector<uint8_t>(text.begin(), text.end()));
  fs.AddFile("/game/mods/m/objects_client.zip", demo);
  fs.AddFile("/game/mods/m/Sub/Tex.zip", folders);
  // A plain file that can be found but is no zip, so finding an archive and opening it can have
  // different outcomes.
  fs.AddFile("/game/mods/m/broken.zip", std::vector<uint8_t>(100, 'P'));
  fs.AddFile("/game/common.zip", demo);
  // This folder and the FIFO below have archive names but are not plain files, so a mount that
  // resolves to either would fail the kind check in FuzzMountLists.
  fs.AddFolder("/game/mods/m/folder.zip");
  fs.AddOther("/game/mods/m/fifo.zip");
  // Neighbours a lookup must never reach.
  fs.AddFile("/outside.zip", demo);
  // "/game2" begins with the text "/game", which catches a root check that compares prefixes
  // without the separator.
  fs.AddFile("/game2/common.zip", demo);
  return fs;
}

}  // namespace

// The first byte holds the options and the rest is the list's text. A first byte of 6, for
// example, picks ServerArchives.con, passes the game root and keeps case significant.
void FuzzMountLists(std::span<const uint8_t> data) {
  if (data.empty()) return;
  const bool ignoresCase = (data[0] & 1) != 0;
  const std::string_view list = (data[0] & 2) != 0 ? "ServerArchives.con" : "clientarchives.con";
  const bool gameRootGiven = (data[0] & 4) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);

  const ParsedMountList parsed = ParseMountList(text);
  int lines = 1;
  // Counts "\r" and "\n" separately, so "a\r\nb" gives 3 for two lines. That makes the count an
  // upper bound, whichever line ends the parser accepts.
  for (char c : text) lines += c == '\n' || c == '\r' ? 1 : 0;
  // A line may yield one mount or one incomplete entry, not both and not several.
  FUZZ_CHECK(parsed.mounts.size() + parsed.incomplete.size() <= static_cast<size_t>(lines));
  for (const MountLine& m : parsed.mounts) {
    FUZZ_CHECK(m.line >= 1 && m.line <= lines && !m.archive.empty() && !m.folder.empty());
  }

  const MemoryFileSystem fs = MakeTree(ignoresCase, list, text);
  const MountLists lists =
      gameRootGiven ? ReadMountLists(fs, "\\game\\mods\\m", "\\game") : ReadMountLists(fs, "\\game\\mods\\m");
  // MakeTree stores the list under one of its two names for every input, so it must be found even
  // when its text is empty.
  FUZZ_CHECK(lists.found);
  // No mount comes from nowhere, and an archive found is a plain file below
  // the game's root (the mod root lies below it).
  for (const Mount& m : lists.mounts) {
    if (m.path.empty()) continue;
    FUZZ_CHECK(MemoryFileSystem::Resolve(m.path).starts_with("/game/"));
    const std::optional<FileInfo> info = fs.Stat(m.path);
    FUZZ_CHECK(info && info->kind == EntryKind::File);
  }
  FUZZ_CHECK(lists.MissingMessages().size() <= lists.mounts.size());
  FUZZ_CHECK(lists.AllFound() == (lists.MissingMessages().empty() && lists.failures.empty()));

  // The archives opened; texture texts from the list's own words looked up.
  const MountedTextures textures(fs, lists);
  FUZZ_CHECK(textures.SeesWhole() == textures.Gap().empty());
  // Checked one way only: a missing archive rules out a whole view, but having found them all does
  // not promise one.
  if (!lists.AllFound()) FUZZ_CHECK(!textures.SeesWhole());
  for (const Mount& m : lists.mounts) {
    // The probes mix separators and case, climb out of the mount folder with "..", and use the
    // archive's name and the bare folder as if they were textures.
    for (const std::string& texture : {m.folder + "/buildings/house.staticmesh", m.folder + "\\PROPS\\crate.staticmesh",
                                       m.folder + "/../x", m.archive, m.folder}) {
      const std::optional<int64_t> length = textures.Find(texture);
      // The limit is 1048576 bytes; a fixture with a larger entry that these probes can find would
      // need a higher one.
      if (length) FUZZ_CHECK(*length >= 0 && *length <= (int64_t{1} << 20));
    }
  }
  // Comes last so that it covers the list reading, the Stat calls above and the texture lookups
  // together.
  FUZZ_CHECK(fs.Escapes().empty());
}

std::vector<Seed> MountListsSeeds() {
  const std::pair<const char*, std::string> texts[] = {
      {"plain", "fileManager.mountArchive objects_client.zip Objects\n"},
      {"several",
       "rem archives\nfileManager.mountArchive objects_client.zip Objects\r\n"
       "FILEMANAGER.MOUNTARCHIVE sub\\tex.zip Common\nfileManager.mountArchive common.zip Menu\n"},
      {"missing", "fileManager.mountArchive nothere.zip Objects\nfileManager.mountArchive broken.zip Fonts\n"},
      {"escapes",
       "fileManager.mountArchive ../../../outside.zip Objects\n"
       "fileManager.mountArchive /outside.zip Objects\nfileManager.mountArchive \\..\\game2\\common.zip X\n"
       "fileManager.mountArchive C:\\outside.zip X\n"},
      {"blocks",
       "beginRem\nfileManager.mountArchive objects_client.zip Objects\nendRem\n"
       "fileManager.mountArchive \"objects_client.zip\" \"Obj ects\"\n"},
      {"odd",
       "fileManager.mountArchive\nfileManager.mountArchive folder.zip A\nfileManager.mountArchive fifo.zip B\n"
       "fileManager.mountArchive \"unclosed Objects\n\xEF\xBB\xBF\xFF\xFE\n"},
      {"repeated",
       [] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += "fileManager.mountArchive objects_client.zip Objects\n";
         return s;
       }()},
  };
  std::vector<Seed> seeds;
  // Eight values cover the three option bits, so the seven texts give 56 seeds. "plain-5" ignores
  // case, uses clientarchives.con and passes the game root.
  for (uint8_t flags = 0; flags < 8; ++flags) {
    for (const auto& [name, text] : texts) {
      std::vector<uint8_t> bytes(text.size() + 1);
      bytes[0] = flags;
      std::copy(text.begin(), text.end(), bytes.begin() + 1);
      seeds.push_back({std::string(name) + "-" + std::to_string(flags), std::move(bytes)});
    }
  }
  return seeds;
}

}  // namespace vellmark::fuzz
