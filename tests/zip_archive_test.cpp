// The zip reader against archives written by Python's zipfile and by hand
// (tests/fixtures/zip/make_fixtures.py), whole and damaged.

#include "platform/zip_archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>

namespace vellmark {
namespace {

// A fixture that cannot be opened fails the test and yields no bytes, so the caller goes on with
// an empty archive that Open then refuses.
std::vector<uint8_t> Fixture(const std::string& name) {
  // Binary mode matters on Windows, where text mode would change line ends and stop at a 0x1A
  // byte.
  std::ifstream in(std::string(VELLMARK_SOURCE_DIR) + "/tests/fixtures/zip/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

// An archive held in memory, which lets the tests cut it or change single bytes without writing
// files. It keeps its own copy of the bytes, so the caller's vector may change afterwards.
class BytesFile final : public InputFile {
 public:
  explicit BytesFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  int64_t Length() const override { return static_cast<int64_t>(bytes_.size()); }
  // Gives -1 for a negative offset or count, 0 at or past the end, and otherwise as many bytes as
  // there are, which may be fewer than asked: of 10 bytes, reading 5 at offset 8 returns 2.
  int64_t ReadAt(int64_t offset, void* dst, int64_t n) override {
    if (offset < 0 || n < 0) return -1;
    // Has to come before the subtraction below, which would wrap around to a huge count for an
    // offset past the end.
    if (static_cast<size_t>(offset) >= bytes_.size()) return 0;
    const size_t count = std::min(static_cast<size_t>(n), bytes_.size() - static_cast<size_t>(offset));
    std::memcpy(dst, bytes_.data() + offset, count);
    return static_cast<int64_t>(count);
  }

 private:
  std::vector<uint8_t> bytes_;
};

// Returns null with the reason in error when the bytes are refused. Without a third argument the
// reader's default limits apply.
std::unique_ptr<ZipArchive> OpenBytes(std::vector<uint8_t> bytes, std::string& error, const ZipLimits& limits = {}) {
  return ZipArchive::Open(std::make_shared<BytesFile>(std::move(bytes)), error, limits);
}

// For fixtures that have to open. A failure is recorded here but null is still returned, so
// callers check again before they use the archive.
std::unique_ptr<ZipArchive> OpenFixture(const std::string& name) {
  std::string error;
  auto zip = OpenBytes(Fixture(name), error);
  EXPECT_NE(zip, nullptr) << name << ": " << error;
  return zip;
}

// The entry read whole, front to back in pieces of `piece` bytes; on a
// failure, "error: " and the reason.
std::string ReadWhole(const ZipArchive& zip, std::string_view path, int64_t piece = 7) {
  std::string error;
  auto file = zip.OpenRead(path, error);
  if (!file) return "error: " + error;
  // Sized from the length the entry states. The loop below fills it in place, so bytes that never
  // arrived would stay NUL and show up in a comparison.
  std::string out(static_cast<size_t>(file->Length()), '\0');
  // The last piece may ask for more than is left: "hello\n" read by 7 has room for 6. This relies
  // on ReadAt stopping at the entry's end, and piece must be above 0 or the loop does not end.
  for (int64_t at = 0; at < file->Length(); at += piece) {
    if (file->ReadAt(at, out.data() + at, piece) < 0) {
      // The reason is kept by ZipEntryFile and not by the general file interface, hence the cast.
      // It holds only for files that a ZipArchive opened.
      return "error: " + static_cast<ZipEntryFile&>(*file).Error();
    }
  }
  // Verify finds nothing left to read, save the end of a deflate stream and
  // the check sum of an entry of no bytes.
  if (!static_cast<ZipEntryFile&>(*file).Verify()) return "error: " + static_cast<ZipEntryFile&>(*file).Error();
  return out;
}

// Each line is 40 bytes long for counts up to 100000, so Lines(600) is 24000 bytes, the size the
// listings and the damage messages below expect for big.txt. Changing the text would break those
// numbers and the fixtures.
std::string Lines(int count) {
  std::string text;
  char line[64];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, "line %05d of a text that deflates well\n", i);
    text += line;
  }
  return text;
}

// Writes a folder as one line: "name/" for a folder, "name=size" for a file, "(hidden)" after
// either, in the order ListFolder gives. "(none)" means there is no such folder, while an empty
// string means a folder with nothing in it.
std::string Listing(const ZipArchive& zip, std::string_view folder) {
  auto entries = zip.ListFolder(folder);
  if (!entries) return "(none)";
  std::string out;
  for (const DirEntry& e : *entries) {
    if (!out.empty()) out += " ";
    out += e.name;
    if (e.kind == EntryKind::Folder) out += "/";
    if (e.kind == EntryKind::File) out += "=" + std::to_string(e.length);
    if (e.hidden) out += "(hidden)";
  }
  return out;
}

TEST(ZipArchive, ReadsEntriesOfEveryKind) {
  struct Case {
    const char* archive;
    const char* path;
    std::string expected;  // the bytes, or "error: " and the start of the reason
  };
  std::string win;
  for (int i = 0; i < 50; ++i) win += "backslashes\n";
  // Paths may use either separator, double it, or contain "." steps, but upper and lower case are
  // told apart, as the two spellings of the café texture show. Names that lead out of the archive
  // are not shortened to something inside it: "a/../../evil2.txt" cannot be reached as
  // "evil2.txt".
  const Case cases[] = {
      {"stored.zip", "readme.txt", "hello\n"},
      {"stored.zip", "objects\\a.txt", std::string(100, 'A')},
      {"deflated.zip", "objects/big.txt", Lines(600)},
      {"deflated.zip", "objects/sub/win.txt", win},
      {"deflated.zip", "\\objects\\\\sub\\.\\win.txt", win},
      {"deflated.zip", "empty.txt", ""},
      {"zip64.zip", "z64/data.bin", "zip64 data\nzip64 data\nzip64 data\n"},
      {"zip64.zip", "z64/packed.txt", Lines(600)},
      {"folders.zip", "objects/x.txt", "xxxxxxxxxx"},
      {"folders.zip", "dot/y.txt", "yy"},
      {"folders.zip", "twice/slash.txt", "s"},
      {"duplicate.zip", "same.txt", "first"},  // as the game reads the first
      {"duplicate.zip", "clash/inner.txt", "in a folder"},
      {"duplicate.zip", "clash", "error: not a plain file"},
      {"names.zip", "textures/caf\xC3\xA9.dds", "utf"},
      {"names.zip", "textures/na\xC3\xAFve.dds", "cp"},
      {"names.zip", "textures/\xE2\x82\xACuro.dds", "euro"},
      {"names.zip", "textures/CAF\xC3\xA9.dds", "error: No such entry"},
      {"crc.zip", "stored.txt", "error: CRC-32 mismatch: stored 12345678, computed b155d6f9"},
      {"crc.zip", "deflated.txt", "error: CRC-32 mismatch: stored 9abcdef0, computed 0850d6e4"},
      {"crc.zip", "good.txt", "fine\n"},
      {"refused.zip", "encrypted.txt", "error: the entry is encrypted"},
      {"refused.zip", "strong.txt", "error: the entry is encrypted"},
      {"refused.zip", "aes.txt", "error: the entry is encrypted"},
      {"refused.zip", "bzip2.txt", "error: compression method 12 (bzip2) is not supported"},
      {"refused.zip", "odd.txt", "error: compression method 77 is not supported"},
      {"refused.zip", "plain.txt", "plain"},
      {"unsafe.zip", "ok/fine.txt", "ok"},
      {"unsafe.zip", "../evil.txt", "error: No such entry"},
      {"unsafe.zip", "evil2.txt", "error: No such entry"},
      {"unsafe.zip", "abs.txt", "error: No such entry"},
  };
  for (const Case& c : cases) {
    auto zip = OpenFixture(c.archive);
    ASSERT_NE(zip, nullptr);
    const std::string& expected = c.expected;
    // Single bytes, an odd small size that does not line up with the data, and one larger than any
    // entry here, so that all comes in one read. The archive is opened once for the three passes,
    // so a failed read must leave it fit for the next one.
    for (int64_t piece : {1, 7, 1 << 20}) {
      const std::string got = ReadWhole(*zip, c.path, piece);
      // Only the start of a reason is compared, so the table can leave off details that follow,
      // such as an offset.
      if (expected.starts_with("error: ")) {
        EXPECT_TRUE(got.starts_with(expected)) << c.archive << " " << c.path << ": " << got;
      } else {
        EXPECT_EQ(got, expected) << c.archive << " " << c.path << " in pieces of " << piece;
      }
    }
  }
}

TEST(ZipArchive, ListsFoldersFilesAndWhatItLeftOut) {
  struct Case {
    const char* archive;
    const char* folder;
    const char* listing;
  };
  // A file asked for as a folder gives "(none)", just as a missing path does, while objects/empty
  // exists and lists nothing. Entries left out as problems do not appear: unsafe.zip shows only
  // ok/.
  const Case cases[] = {
      {"stored.zip", "", "objects/ readme.txt=6"},
      {"stored.zip", "objects", "a.txt=100"},
      {"stored.zip", "readme.txt", "(none)"},
      {"deflated.zip", "\\", "empty.txt=0 objects/"},
      {"deflated.zip", "objects/", "big.txt=24000 sub/"},
      {"empty.zip", "", ""},
      {"empty.zip", "objects", "(none)"},
      {"folders.zip", "", ".hidden.txt=1(hidden) dot/ objects/ twice/"},
      {"folders.zip", "objects", "empty/ x.txt=10"},
      {"folders.zip", "objects/empty", ""},
      {"duplicate.zip", "", "clash/ same.txt=5"},
      {"zip64.zip", "z64", "data.bin=33 packed.txt=24000"},
      {"names.zip", "textures", "caf\xC3\xA9.dds=3 na\xC3\xAFve.dds=2 \xE2\x82\xACuro.dds=4"},
      {"unsafe.zip", "", "ok/"},
      {"unsafe.zip", "..", "(none)"},
  };
  for (const Case& c : cases) {
    auto zip = OpenFixture(c.archive);
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(Listing(*zip, c.folder), c.listing) << c.archive << " " << c.folder;
  }

  auto unsafe = OpenFixture("unsafe.zip");
  std::vector<std::string> problems;
  for (const ZipProblem& p : unsafe->Problems()) problems.push_back(p.Text());
  // The problems come in a fixed order and quote the names as stored, backslashes included. The
  // last one contains a NUL byte, at which a plain literal would end, so its length of 46 is given
  // explicitly.
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "entry name \"../evil.txt\" leads out of the archive",
                          "entry name \"a/../../evil2.txt\" leads out of the archive",
                          "entry name \"/abs.txt\" leads out of the archive",
                          "entry name \"\\abs2.txt\" leads out of the archive",
                          "entry name \"C:/x.txt\" leads out of the archive",
                          std::string("entry name \"nul\0.txt\" leads out of the archive", 46),
                      }));
  auto duplicate = OpenFixture("duplicate.zip");
  // Fatal, because the lines below index both problems.
  ASSERT_EQ(duplicate->Problems().size(), 2u);
  EXPECT_EQ(duplicate->Problems()[0].kind, ZipProblem::Kind::DuplicateName);
  EXPECT_EQ(duplicate->Problems()[0].name, "same.txt");
  EXPECT_EQ(duplicate->Problems()[1].kind, ZipProblem::Kind::FileAndFolder);
  EXPECT_EQ(duplicate->Problems()[1].name, "clash");

  auto folders = OpenFixture("folders.zip");
  ASSERT_TRUE(folders->Stat("objects/empty"));
  EXPECT_EQ(folders->Stat("objects/empty")->kind, EntryKind::Folder);
  // Two folders must not share an id, or code that tells folders apart by id would take the second
  // for one it has already seen.
  EXPECT_FALSE(folders->Stat("objects/empty")->id == folders->Stat("objects")->id);
  EXPECT_EQ(folders->Stat("objects/x.txt")->length, 10);
  // Stat, like reading, tells upper case from lower: the entry is x.txt.
  EXPECT_FALSE(folders->Stat("objects/X.txt"));
}

// A name given again, in the same or another spelling, or a file where a
// folder is: each is a problem naming the entry; the first entry of a name
// is the one listed and read.
TEST(ZipArchive, ANameGivenAgainInAnySpellingIsAProblemAndTheFirstIsRead) {
  auto zip = OpenFixture("duplicate_names.zip");
  ASSERT_NE(zip, nullptr);
  // The first pair is written out in full because the type of the list is deduced from it; the
  // bare braces after it are then converted to that type.
  for (const auto& [path, text] : {std::pair{"objects/x.staticmesh", "first x"}, {"objects/y.staticmesh", "first y"},
                                   {"objects\\z.staticmesh", "first z"}, {"clash/inner.txt", "in a folder"}}) {
    EXPECT_EQ(ReadWhole(*zip, path), text) << path;
  }
  // "clash" appears once, as the folder: the file of that name is left out, while what lies inside
  // the folder still reads.
  EXPECT_EQ(Listing(*zip, ""), "clash/ objects/");
  // The size 7 is that of "first x", "first y" and "first z", so the listing describes the same
  // entry that is read.
  EXPECT_EQ(Listing(*zip, "objects"), "x.staticmesh=7 y.staticmesh=7 z.staticmesh=7");
  std::vector<std::string> problems;
  std::vector<ZipProblem::Kind> kinds;
  for (const ZipProblem& p : zip->Problems()) {
    problems.push_back(p.Text());
    kinds.push_back(p.kind);
  }
  // Each message quotes the later name as it is stored, "./objects//z.staticmesh" for instance, so
  // that the entry can be found in the archive, and next to it the earlier entry that is read in
  // its place.
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "entry name \"objects/x.staticmesh\" names the same file as the earlier entry "
                          "\"objects/x.staticmesh\"; the earlier one is read",
                          "entry name \"objects\\y.staticmesh\" names the same file as the earlier entry "
                          "\"objects/y.staticmesh\"; the earlier one is read",
                          "entry name \"./objects//z.staticmesh\" names the same file as the earlier entry "
                          "\"objects/z.staticmesh\"; the earlier one is read",
                          "entry \"clash\" is a file with the path of a folder; it is left out",
                      }));
  using Kind = ZipProblem::Kind;
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::DuplicateName, Kind::DuplicateName, Kind::DuplicateName,
                                      Kind::FileAndFolder}));
}

TEST(ZipArchive, ReadsInAnyOrderAndChecksTheCrcOnlyOfWholeReads) {
  auto zip = OpenFixture("crc.zip");
  std::string error;
  for (const char* path : {"stored.txt", "deflated.txt"}) {
    auto file = zip->OpenRead(path, error);
    ASSERT_TRUE(file) << error;
    char part[20];
    // Part of a damaged entry reads; the whole of it does not.
    EXPECT_EQ(file->ReadAt(100, part, sizeof part), 20) << path;
    // Goes back to the start after a read at 100. Neither read covers the entry, so the check sum
    // is not compared yet and both succeed.
    EXPECT_EQ(file->ReadAt(0, part, sizeof part), 20) << path;
    // Verify reads whatever has not been read so far and only then compares the check sum, so this
    // is where the damage comes to light.
    EXPECT_FALSE(static_cast<ZipEntryFile&>(*file).Verify()) << path;
    // The first 15 characters are exactly "CRC-32 mismatch"; the two sums follow after them.
    EXPECT_EQ(static_cast<ZipEntryFile&>(*file).Error().substr(0, 15), "CRC-32 mismatch") << path;
  }

  // Deflated: a read past the position inflates what lies before it; a read
  // before it starts over; either way the bytes are the entry's.
  auto good = OpenFixture("deflated.zip");
  auto file = good->OpenRead("objects/big.txt", error);
  ASSERT_TRUE(file);
  const std::string text = Lines(600);
  std::string got(40, '\0');
  // The offsets go back, forward and back again, so both ways of reaching a position are taken
  // more than once. 23960 + 40 = 24000 ends exactly at the last byte.
  for (int64_t at : {20000, 5, 23960, 0, 12000}) {
    ASSERT_EQ(file->ReadAt(at, got.data(), 40), 40);
    EXPECT_EQ(got, text.substr(static_cast<size_t>(at), 40));
  }
  // Only 10 of the 40 bytes are left before 24000, and a read starting at 24000 gets 0. Neither
  // counts as an error.
  EXPECT_EQ(file->ReadAt(23990, got.data(), 40), 10);
  EXPECT_EQ(file->ReadAt(24000, got.data(), 40), 0);
  // Jumping about must not spoil the check sum: Verify still takes it over the entry's bytes from
  // first to last.
  EXPECT_TRUE(static_cast<ZipEntryFile&>(*file).Verify());
}

// Byte offsets of the records of an archive without a comment.
struct Layout {
  size_t end;        // end of central directory record
  size_t directory;  // first central directory entry
};
// Needs at least the 22 bytes of an end record, and one without a comment: a comment would come
// after the record, and counting back from the end would then miss it.
Layout LayoutOf(const std::vector<uint8_t>& zip) {
  const size_t end = zip.size() - 22;
  // Zeroed first because the copy below fills only the low four bytes of a wider size_t. That also
  // makes it right only on a little-endian machine.
  size_t directory = 0;
  std::memcpy(&directory, &zip[end + 16], 4);
  return {end, directory};
}
// Writes the low byte first, as zip stores its numbers: 0x00FFFFFF becomes FF FF FF 00. The bytes
// must already exist, as nothing is appended.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
// The same for two bytes: 60000 is 0xEA60 and is written as 60 EA.
void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t v) {
  bytes[at] = static_cast<uint8_t>(v);
  bytes[at + 1] = static_cast<uint8_t>(v >> 8);
}

TEST(ZipArchive, GivesAReasonForEachDamagedPart) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&, const Layout&)> damage;
    const char* openError;  // the reason Open gives, or null when it opens
    const char* readError;  // else the start of the reason reading objects/big.txt gives
  };
  // Each case sets exactly one of the two reasons, and readError is used whenever openError is
  // null. Counted from the end record, +4 is the disk number, +8 and +10 the entry counts, +12 the
  // directory's size and +16 its offset. In a directory entry, +20 is the compressed size, +24 the
  // full size and +28 the length of the name. The entry changed is the first, objects/big.txt,
  // whose local header starts the archive.
  const Case cases[] = {
      {"no end record", [](auto& b, auto& l) { b[l.end] = 'X'; }, "not a zip archive: no end of central", nullptr},
      {"more entries than the directory holds", [](auto& b, auto& l) { Put16(b, l.end + 8, 60000), Put16(b, l.end + 10, 60000); },
       "the directory claims 60000 entries, more than its", nullptr},
      {"directory past the end", [](auto& b, auto& l) { Put32(b, l.end + 16, 0x7FFFFFF0); },
       "central directory at offset 2147483632 of", nullptr},
      {"directory larger than the archive", [](auto& b, auto& l) { Put32(b, l.end + 12, 0xFFFFFFF0); },
       "central directory at offset", nullptr},
      {"several disks", [](auto& b, auto& l) { Put16(b, l.end + 4, 1); }, "the archive spans several disks", nullptr},
      {"broken entry signature", [](auto& b, auto& l) { b[l.directory] = 'Q'; },
       "central directory entry 0 at offset", nullptr},
      {"name running past the directory", [](auto& b, auto& l) { Put16(b, l.directory + 28, 0xFFFF); },
       "central directory ends inside entry", nullptr},
      {"broken local header", [](auto& b, auto&) { b[0] = 'Q'; }, nullptr, "local header at offset 0 is missing"},
      {"data past the directory", [](auto& b, auto& l) { Put32(b, l.directory + 20, 0x00FFFFFF); }, nullptr,
       "the entry's 16777215 bytes of data at offset"},
      {"a bomb's claim", [](auto& b, auto& l) { Put32(b, l.directory + 24, 0xFFFFFFF0); }, nullptr,
       "the entry claims 4294967280 bytes from"},
      {"stated size too large", [](auto& b, auto& l) { Put32(b, l.directory + 24, 30000); }, nullptr,
       "deflate data ends after 24000 of the entry's 30000 bytes"},
      {"stated size too small", [](auto& b, auto& l) { Put32(b, l.directory + 24, 20000); }, nullptr,
       "deflate data inflates to more than the entry's 20000 bytes"},
      {"compressed size cut", [](auto& b, auto& l) { Put32(b, l.directory + 20, 500); }, nullptr,
       "compressed data ends after"},
      {"damaged deflate data", [](auto& b, auto&) { for (size_t i = 60; i < 90; ++i) b[i] = 0xFF; }, nullptr,
       "deflate data is damaged"},
  };
  const std::vector<uint8_t> original = Fixture("deflated.zip");
  for (const Case& c : cases) {
    // Each case starts from an undamaged copy, so one case's damage does not reach the next.
    std::vector<uint8_t> bytes = original;
    c.damage(bytes, LayoutOf(original));
    std::string error;
    auto zip = OpenBytes(bytes, error);
    // Damage to the directory as a whole has to be found when opening. Damage to one entry must
    // leave the archive open and show only when that entry is read.
    if (c.openError != nullptr) {
      EXPECT_EQ(zip, nullptr) << c.name;
      EXPECT_TRUE(error.starts_with(c.openError)) << c.name << ": " << error;
      continue;
    }
    ASSERT_NE(zip, nullptr) << c.name << ": " << error;
    const std::string got = ReadWhole(*zip, "objects/big.txt", 4096);
    // Cut to 100 characters because got holds all 24000 bytes of the entry when the read wrongly
    // succeeds.
    EXPECT_TRUE(got.starts_with(std::string("error: ") + c.readError)) << c.name << ": " << got.substr(0, 100);
    // The other entries still read.
    EXPECT_EQ(ReadWhole(*zip, "empty.txt"), "") << c.name;
  }
}

TEST(ZipArchive, RefusesOverlappingEntriesAndDirectoriesPastItsLimits) {
  // The second entry's header made to point at the first one's data.
  std::vector<uint8_t> bytes = Fixture("stored.zip");
  const Layout l = LayoutOf(bytes);
  // A directory entry has 46 fixed bytes followed by its name. The first one here is readme.txt
  // with nothing after the name, so the second starts 56 bytes into the directory.
  const size_t second = l.directory + 46 + std::strlen("readme.txt");
  // Offset 42 holds the position of the entry's local header; 0 is where the first entry begins.
  Put32(bytes, second + 42, 0);
  std::string error;
  auto zip = OpenBytes(bytes, error);
  ASSERT_NE(zip, nullptr) << error;
  // Either of the two may be the one refused, so the texts are joined and the message is looked
  // for in both.
  const std::string a = ReadWhole(*zip, "readme.txt"), b = ReadWhole(*zip, "objects/a.txt");
  EXPECT_TRUE((a + b).find("error: the entry's data at offset 0 overlaps that of entry") != std::string::npos)
      << a << " / " << b;

  // The limits are a number of entries and a size of the directory in bytes. This directory takes
  // 2 x 46 + 10 + 13 = 115 bytes, the two names being 10 and 13 long.
  EXPECT_EQ(OpenBytes(Fixture("stored.zip"), error, ZipLimits{1, 1 << 20}), nullptr);
  EXPECT_EQ(error, "the directory holds 2 entries in 115 bytes, more than the 1 entries or 1048576 bytes read");
  // A limit that is met exactly is allowed; only going past it is refused.
  EXPECT_NE(OpenBytes(Fixture("stored.zip"), error, ZipLimits{2, 115}), nullptr);
}

// Every prefix of an archive, and the archive with each byte changed: Open
// gives a reason or opens, and each entry then reads as it was or fails
// with a reason.
TEST(ZipArchive, CutOrChangedAnywhereItFailsWithAReason) {
  for (const char* name : {"stored.zip", "deflated.zip", "zip64.zip", "folders.zip"}) {
    const std::vector<uint8_t> original = Fixture(name);
    auto whole = OpenFixture(name);
    // The path and content of each file, read from the undamaged archive. Every damaged variant is
    // compared with these.
    std::vector<std::pair<std::string, std::string>> good;
    std::vector<std::string> folders = {""};
    // The list grows while it is walked, as each subfolder found is added at its end. An index
    // stays valid through that, where an iterator or a range-based loop would not.
    for (size_t i = 0; i < folders.size(); ++i) {
      const std::vector<DirEntry> listing = whole->ListFolder(folders[i]).value();
      for (const DirEntry& e : listing) {
        // Names in the top folder get no separator in front, so the paths look like those the
        // other tests use.
        const std::string path = folders[i].empty() ? e.name : folders[i] + "/" + e.name;
        if (e.kind == EntryKind::Folder) folders.push_back(path);
        else good.emplace_back(path, ReadWhole(*whole, path));
      }
    }
    // Passes when the archive is refused with a reason, or when each known entry reads as before
    // or fails with a reason. An entry whose own name was damaged fails as not found, which counts
    // as a reason.
    auto check = [&](const std::vector<uint8_t>& bytes, const std::string& what) {
      std::string error;
      auto zip = OpenBytes(bytes, error);
      if (!zip) {
        EXPECT_FALSE(error.empty()) << name << " " << what;
        return;
      }
      for (const auto& [path, content] : good) {
        const std::string got = ReadWhole(*zip, path, 1000);
        // "error: " is 7 characters long, so a longer text is needed to show that a reason follows
        // it.
        if (got != content && !(got.starts_with("error: ") && got.size() > 7)) {
          ADD_FAILURE() << name << " " << what << " " << path << ": neither its bytes nor a reason";
        }
      }
    };
    // cut is the number of bytes kept, from none at all to all but the last one.
    for (size_t cut = 0; cut < original.size(); ++cut) {
      check(std::vector<uint8_t>(original.begin(), original.begin() + static_cast<ptrdiff_t>(cut)),
            "cut at " + std::to_string(cut));
    }
    for (size_t at = 0; at < original.size(); ++at) {
      for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}}) {
        std::vector<uint8_t> bytes = original;
        // The byte already has this value, so the archive would be unchanged and there would be
        // nothing to test.
        if (bytes[at] == value) continue;
        bytes[at] = value;
        check(bytes, "byte " + std::to_string(at) + " set to " + std::to_string(value));
      }
    }
  }
}

}  // namespace
}  // namespace vellmark
