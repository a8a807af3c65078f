/*
 * Holds a compile-time table that turns each check into data: a function to run, functions that
 * word a finding, and fixed texts. A Finding is one record shared by all the checks, and each
 * row's wording reads just the members its own check is about, so a finding must go to the row of
 * the check that made it. RowOf reaches a row by using the enum value as the array index, which
 * the first static_assert confirms for the rows. The second ties the thresholds a mod may set to
 * the numbers in the rows, so that texts and defaults cannot drift apart.
 */
#pragma once
// The checks, one row each: the name the reports and --ignore use, how a
// finding is worded (its piece of the Error text and its sentence), the
// numbers its rule compares against, the texts a SARIF rule and the help
// give, the JSON members that carry its numbers, and the function that
// runs it (analysis/mesh_checks.cpp).
//
// Adding a check: name it in `Check` (analysis/findings.h), write its
// function in mesh_checks.cpp, and add its row below, in the enum's order.
// Nothing else spells a check out: the report layer, the command line and
// the windows read this table. The row's `full` and `help` texts are also
// what vellmark-scan --explain prints and what the README's section for the
// check says: a heading "### Title (`name`): `example message`", then the
// `full` text, then "What to change: " and the `help` text, its first word
// in lower case, thresholds filled in (tests/readme_test.cpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "analysis/check_thresholds.h"
#include "analysis/check_words.h"
#include "analysis/dds_header.h"
#include "analysis/findings.h"
#include "analysis/mesh_checks.h"
#include "analysis/object_templates.h"
#include "mesh/mesh_layout.h"
#include "util/text.h"

namespace vellmark {

// A row is made of string views, spans and plain function pointers, none of which owns anything,
// so what they point at must have static storage, as string literals and functions do. The rows
// are written with designated initialisers, which C++ accepts only in the order the members are
// declared: moving a member here means moving it in each row that sets it.
struct CheckRow {
  // Its numeric value is also the row's index in kCheckTable; otherwise RowOf would hand back
  // another check's row.
  Check check;
  // Users see and type this spelling: a rename changes the JSON, the SARIF rule id and what
  // --ignore accepts, and the README's heading has to follow it.
  std::string_view name;      // the `check` in JSON, the SARIF rule id, what --ignore takes
  // The Error text gives group 0's findings (the first five checks, as they
  // always came) before group 1's (the checks added after them).
  uint8_t group;
  // A label for people, kept apart from the id in name: it says what is wrong, as LodNotReduced
  // does for duplicate.
  std::string_view ruleName;  // the SARIF rule's name, in the style its viewers show
  // Whether Fast Mode runs it: Fast Mode skips the vertex and index data.
  bool fastMode;
  // A mesh's check: appends its findings, in the order of the mesh's parts.
  // Null for the checks over the object templates, which have runTemplates.
  void (*run)(const CheckInput& in, FindingSink& out);
  // In each row one of run and runTemplates is set and the other is null, so a caller has to test
  // the pointer before calling through it. The default lets the mesh checks leave this member out;
  // the rows from template-mesh to unused-mesh set run to nullptr and name their function here.
  // The checks lod-distance and unused-mesh belong to this kind although their findings are about
  // a mesh, because the answer depends on the templates.
  void (*runTemplates)(const TemplateCheckInput& in, std::vector<TemplateFinding>& out) = nullptr;
  // The finding's piece of the Error text, as the design words it.
  std::string (*message)(std::string_view name, const Finding& f);
  // One sentence in plain words with the numbers the rule compared,
  // without a final full stop.
  std::string (*sentence)(const Finding& f);
  // Two checks may share one list: duplicate and mixup both use kLodOrderFields, and
  // template-geometry and template-collision-name both use kTemplateNameFields. A change to such a
  // list changes the JSON of both.
  std::span<const FindingField> fields;  // the JSON members, in order
  // The numbers the texts quote, each under a key. It is empty where the row's texts hold no marks
  // to fill in. A threshold that a mod may set has to be listed here with its default value, or
  // the last static_assert stops the build.
  std::span<const Threshold> thresholds;
  // The briefs hold no "{key}" marks, so a number in one is literal, such as the 3 in the
  // triangles row, and does not follow a threshold.
  std::string_view brief;  // what was found, one sentence (SARIF's shortDescription)
  // Some of these texts hold "{key}" marks too, in the triangles, texture-file and
  // template-include rows, so this text needs ExpandThresholds before it is shown, just as help
  // does.
  std::string_view full;   // what it means and why the game cares (SARIF's fullDescription)
  // A mark is replaced only when the row's thresholds hold its key, so a new mark needs a matching
  // Threshold. The drawcalls row, for example, states its three steps with five keys and no
  // literal numbers.
  std::string_view help;   // what to change, with the thresholds as "{key}"
};

// The array's length is deduced from the rows, so a new row by itself raises kCheckCount and
// lengthens kAllChecks. The message and sentence lambdas capture nothing, which is what lets them
// convert to plain function pointers and the table be a constant; a lambda with a capture would
// not compile here. As an inline variable the table is one object in the whole program, however
// many source files include this header.
inline constexpr std::array kCheckTable = {
    CheckRow{
        .check = Check::NaN,
        .name = "nan",
        .group = 0,
        .ruleName = "NaNVertexFloats",
        .fastMode = false,
        .run = CheckNaNs,
        .message = [](std::string_view, const Finding& f) { return "NaNs (" + Decimal(f.nanCount) + ")"; },
        .sentence =
            [](const Finding& f) {
              // Only a count of exactly 1 takes the singular; other counts take the plural.
              std::string s = f.nanCount == 1 ? std::string("1 vertex float is NaN")
                                              : Decimal(f.nanCount) + " vertex floats are NaN";
              // Offset 0 is a real position, the first float of the data, so the test is for 0 or
              // more and a negative value stands for an unknown place. With nanCount 3 and
              // firstNanOffset 128 the result is "3 vertex floats are NaN; the first is at byte
              // offset 128"; with -1 it ends after the count.
              if (f.firstNanOffset >= 0) {
                s += f.nanCount == 1 ? ", at byte offset " : "; the first is at byte offset ";
                s += Decimal(f.firstNanOffset);
              }
              return s;
            },
        .fields = kNaNFields,
        .thresholds = {},
        .brief = "The vertex data holds NaN values.",
        .full = "Some vertex floats (positions, normals, tangents or texture coordinates) are NaN, the value a "
                "processor produces for an invalid operation such as 0/0. The game uses the vertex floats as they "
                "are: a vertex with a NaN in it has no place, so its triangles vanish, flicker or stretch across "
                "the screen, and the mesh's bounds and lighting can go wrong with it.",
        .help = "Export the mesh again after mending its source. NaNs usually come from triangles of zero area, "
                "normals or tangents of zero length, or a broken UV unwrap: remove the degenerate faces, recompute "
                "normals and tangents, and check the UVs. The count is of 32-bit floats with the bit pattern "
                "0xFFC00000 (the NaN the processor makes); JSON and SARIF give the byte offset of the first one "
                "where it is known. Fast Mode skips this check.",
    },
    CheckRow{
        .check = Check::Duplicate,
        .name = "duplicate",
        .group = 0,
        .ruleName = "LodNotReduced",
        .fastMode = true,
        .run = CheckDuplicates,
        .message = check_text::AtLod,
        .sentence =
            [](const Finding& f) {
              // Both LODs have the same count in this finding, so one number serves for the two
              // and previousPolycount is not read. The LOD compared with is lod - 1, which
              // requires lod to be 1 or more: LOD 0 has none before it.
              return check_text::Lod(f.lod) + " has " + check_text::Count(f.polycount, "polygon", "polygons") +
                     ", as many as " + check_text::Lod(f.lod - 1) + "; " + std::string(check_text::kFewerThanBefore);
            },
        .fields = kLodOrderFields,
        .thresholds = {},
        .brief = "A LOD has as many polygons as the LOD before it.",
        .full = "A LOD has as many polygons as the LOD before it. Each LOD (level of detail) is a cheaper version "
                "of the one before, which the game draws when the object is further away. A LOD that is no smaller "
                "than the one before saves nothing: the game switches to it at a distance and still draws the full "
                "count. Most often the same mesh was exported twice.",
        .help = "Export a reduced mesh for this LOD, or remove the LOD. Rule: every LOD after LOD 0 must have "
                "fewer polygons than the LOD before it in the same geom.",
    },
    CheckRow{
        .check = Check::Mixup,
        .name = "mixup",
        .group = 0,
        .ruleName = "LodOrderMixedUp",
        .fastMode = true,
        .run = CheckMixups,
        .message = check_text::AtLod,
        .sentence =
            [](const Finding& f) {
              // The counts differ here, so both are printed: with 700 polygons in LOD 1 and 500 in
              // LOD 0, the sentence gives 700 first and 500 after "more than the". The second
              // number goes without a noun and so needs no singular form. The closing clause is
              // the constant the duplicate row uses as well, since both checks enforce the same
              // rule, one for equal counts and one for larger ones.
              return check_text::Lod(f.lod) + " has " + check_text::Count(f.polycount, "polygon", "polygons") +
                     ", more than the " + Decimal(f.previousPolycount) + " of " + check_text::Lod(f.lod - 1) +
                     "; " + std::string(check_text::kFewerThanBefore);
            },
        .fields = kLodOrderFields,
        .thresholds = {},
        .brief = "A LOD has more polygons than the LOD before it.",
        .full = "A LOD has more polygons than the LOD before it. LODs are stored from the most detailed, LOD 0, to "
                "the least: a LOD with more polygons than the one before is out of order, most often because the "
                "LODs were exported in the wrong order, and the game then draws the heavier mesh at the greater "
                "distance.",
        .help = "Put the LODs in order in the exporter, each with fewer polygons than the one before, and export "
                "again. Rule: every LOD after LOD 0 must have fewer polygons than the LOD before it in the same "
                "geom.",
    },
    CheckRow{
        .check = Check::DrawCalls,
        .name = "drawcalls",
        .group = 0,
        .ruleName = "TooManyDrawCalls",
        .fastMode = true,
        .run = CheckDrawCalls,
        .message = check_text::AtLod,
        .sentence =
            [](const Finding& f) {
              using check_text::Count;
              // The verb follows the limit and not the LOD's own number of materials: a limit of 1
              // gives "at most 1 is allowed", a limit of 2 "at most 2 are allowed". The space at
              // the end is needed by the clause appended next.
              std::string s = check_text::Lod(f.lod) + " has " + Count(f.materials, "material", "materials") + " for " +
                              Count(f.polycount, "polygon", "polygons") + "; at most " + Decimal(f.materialsAllowed) +
                              (f.materialsAllowed == 1 ? " is" : " are") + " allowed ";
              // A negative allowedBelow marks the step of the rule that has no polygon bound. If
              // allowedBelow were 500, the sentence would end in "allowed below 500 polygons", and
              // the bound itself is excluded: a LOD of exactly 500 polygons falls under the next
              // step. With -1 it ends in "allowed at any polygon count".
              s += f.allowedBelow >= 0 ? "below " + Decimal(f.allowedBelow) + " polygons" : "at any polygon count";
              return s;
            },
        .fields = kDrawCallsFields,
        .thresholds = kDrawCallsThresholds,
        .brief = "A LOD has more materials (draw calls) than its polygon count allows.",
        .full = "A LOD has more materials than its polygon count allows. Each material of a LOD is one draw call: "
                "the game hands it to the graphics card on its own, and "
                "every call costs about the same however few polygons it draws. A small LOD with many materials "
                "spends its time on calls rather than polygons, and many such objects on screen slow the game "
                "down.",
        .help = "Merge materials until the LOD has no more than allowed: put the textures of small parts onto a "
                "shared texture (an atlas), or give faces the material of a neighbouring part. Rule: at most "
                "{few-polygons-materials} materials below {few-polygons} polygons, {some-polygons-materials} below "
                "{some-polygons} polygons, {most-materials} at any polygon count.",
    },
    CheckRow{
        .check = Check::Polycount,
        .name = "polycount",
        .group = 0,
        .ruleName = "LastLodNotReducedEnough",
        .fastMode = true,
        .run = CheckReduction,
        .message = check_text::AtLod,
        .sentence =
            [](const Finding& f) {
              // The last LOD may keep at most LOD0 / lods polygons, rounded down.
              const int64_t most = f.lodCount > 0 ? f.firstPolycount / f.lodCount : f.firstPolycount;
              // Integer division does the rounding: 1000 polygons in LOD 0 and 3 LODs allow 333,
              // so a last LOD of 334 is one too many. The test on lodCount keeps a zero from being
              // divided by; the figure printed is then LOD 0's full count.
              return "The last LOD, " + check_text::Lod(f.lod) + ", keeps " + Decimal(f.polycount) + " of the " +
                     check_text::Count(f.firstPolycount, "polygon", "polygons") + " of LOD 0; with " +
                     Decimal(f.lodCount) + " LODs it may keep at most " + Decimal(most);
            },
        .fields = kReductionFields,
        .thresholds = kReductionThresholds,
        .brief = "The last LOD is not reduced enough against LOD 0.",
        .full = "The last LOD keeps too many of LOD 0's polygons. It is the one drawn at the greatest distance, "
                "where the object covers few pixels, so it should cost a fraction of LOD 0: a last LOD that keeps "
                "most of them makes every distant copy of the object nearly as expensive as a near one. The "
                "finding names the last LOD.",
        .help = "Reduce the last LOD further (decimate it, drop small parts). Rule: when LOD 0 has "
                "{reduction-from} polygons or more, the last LOD may keep at most LOD 0's polygon count divided by "
                "the number of LODs (with 3 LODs and 900 polygons in LOD 0, at most 300). A geom with one LOD is "
                "not checked.",
    },
    CheckRow{
        .check = Check::Range,
        .name = "range",
        .group = 1,
        .ruleName = "MaterialRangeOutsideBlock",
        .fastMode = true,
        .run = CheckRanges,
        .message = check_text::AtMat,
        .sentence =
            [](const Finding& f) {
              // One finding covers a material's index range, its vertex range or both, so the two
              // are worded apart and joined afterwards. An empty string from RangeFault means that
              // this range has nothing to report, and its half of the sentence is left out.
              std::string s = check_text::RangeFault("index", "istart", f.istart, "inum", f.inum, f.indexnum,
                                                     "index", "indices");
              const std::string vertices = check_text::RangeFault("vertex", "vstart", f.vstart, "vnum", f.vnum,
                                                                  f.vertnum, "vertex", "vertices");
              // The separator is wanted only between two pieces. Without the test on both, a fault
              // in the vertex range alone would start the sentence with "; ".
              if (!s.empty() && !vertices.empty()) s += "; ";
              s += vertices;
              // Capitalises the sentence after joining, because either piece may turn out to be
              // the first: when only the vertex range is at fault, its text opens the sentence. A
              // second piece keeps its small letter, as it follows a semicolon. The write replaces
              // the first character whatever it is, so the text from RangeFault has to begin with
              // a "t". The test for empty is needed since an empty string has no first character
              // to overwrite.
              if (!s.empty()) s[0] = 'T';
              return s;
            },
        .fields = kRangeFields,
        .thresholds = {},
        .brief = "A material's index or vertex range does not lie inside the mesh's index or vertex block.",
        .full = "Each material draws inum indices of the mesh's index block, from istart on, and its indices pick "
                "among vnum vertices of the vertex block, from vstart on. A range that starts before its block or "
                "ends past it makes the game read memory that holds something else: it crashes, or draws "
                "triangles stretched across the screen. The check needs only the counts, so Fast Mode runs it too.",
        .help = "Export the mesh again. A range outside its block comes from a file edited by hand, a broken "
                "exporter, or parts merged without rebuilding the blocks. Rule: istart and inum are 0 or more and "
                "istart + inum is at most indexnum; vstart and vnum are 0 or more and vstart + vnum is at most "
                "vertnum.",
    },
    CheckRow{
        .check = Check::Triangles,
        .name = "triangles",
        .group = 1,
        .ruleName = "PartialTriangle",
        .fastMode = true,
        .run = CheckTriangles,
        .message = check_text::AtMat,
        .sentence =
            [](const Finding& f) {
              // The remainder is what does not fill a last triangle. With 3 indices to a triangle,
              // an inum of 10 leaves 1 and reads "1 index is left over"; an inum of 11 leaves 2
              // and reads "2 indices are left over". The verb is passed to Count together with the
              // noun so that both agree with the number.
              const int64_t left = f.inum % layout::kIndicesPerPolygon;
              return "inum " + Decimal(f.inum) + " is not a multiple of " + Decimal(layout::kIndicesPerPolygon) +
                     "; " + check_text::Count(left, "index is", "indices are") + " left over";
            },
        .fields = kTrianglesFields,
        .thresholds = kTrianglesThresholds,
        .brief = "A material's index count is not a multiple of 3.",
        .full = "The game draws each material as a list of triangles, {indices-per-triangle} indices each. An index "
                "count that is not a multiple of {indices-per-triangle} leaves indices over: depending on the "
                "graphics driver they are dropped, or the last triangle takes a corner from whatever follows and "
                "is drawn across the screen. Fast Mode runs this check too.",
        .help = "Export the mesh again with all its faces triangulated, and no face of fewer than "
                "{indices-per-triangle} corners. Rule: inum is a multiple of {indices-per-triangle}.",
    },
    CheckRow{
        .check = Check::Index,
        .name = "index",
        .group = 1,
        .ruleName = "IndexPastMaterialVertices",
        .fastMode = false,
        .run = CheckIndices,
        .message = check_text::AtMat,
        .sentence =
            [](const Finding& f) {
              // The limit is worded as "vnum or more" because indices count from 0: with vnum 100
              // the valid ones are 0 to 99, and 100 is already past the end. Two numbers choose
              // the words separately, badIndices for "index is" or "indices are" and vnum for
              // "vertex" or "vertices". For one bad index of value 120 the sentence ends in "it is
              // 120"; for several it ends in "the first is 120".
              std::string s = check_text::Count(f.badIndices, "index", "indices") + " of the material's range " +
                              (f.badIndices == 1 ? "is " : "are ") + Decimal(f.vnum) + " or more, past its " +
                              check_text::Count(f.vnum, "vertex", "vertices") +
                              (f.badIndices == 1 ? "; it is " : "; the first is ") + Decimal(f.firstBadIndex);
              // firstBadIndex is the value of the index and firstBadIndexOffset the place where it
              // is stored, so the two numbers are not interchangeable. A negative offset means
              // that the place is not known, and the clause is dropped.
              if (f.firstBadIndexOffset >= 0) s += ", at byte offset " + Decimal(f.firstBadIndexOffset);
              return s;
            },
        .fields = kIndexFields,
        .thresholds = kIndexThresholds,
        .brief = "A material's indices point past its vertices.",
        .full = "A material's indices count from its first vertex, vstart: each must be below its vertex count, "
                "vnum. The graphics card reads them as unsigned 16-bit numbers. An index of vnum or more picks a "
                "vertex of another material or one past the vertex block: the game draws triangles stretched "
                "across the screen, or crashes. Fast Mode skips this check.",
        .help = "Export the mesh again. A material of more than {indexable-vertices} vertices cannot be reached by "
                "16-bit indices: split it into smaller parts. Rule: every index of the material's range, read as "
                "an unsigned 16-bit number, is below vnum. The finding gives how many are not, the first one's "
                "value and its byte offset.",
    },
    CheckRow{
        .check = Check::TextureFile,
        .name = "texture-file",
        .group = 1,
        .ruleName = "UnusableTextureFile",
        .fastMode = true,
        .run = CheckTextureFiles,
        .message = check_text::AtMatTexture,
        .sentence =
            [](const Finding& f) {
              // Quoted once up front, since each of the faults below starts its sentence with the
              // name.
              const std::string name = check_text::Quoted(f.texture);
              // Which members of the finding have a meaning depends on the fault. NotDds needs the
              // name alone, HeaderCutShort adds the file's length and neededLength, and
              // DataCutShort also reads the sides, the format and the mip count, which can be told
              // only once a full header has been read.
              switch (f.textureFault) {
                case TextureFault::NotDds: return name + " does not start with \"DDS \": it is not a DDS file";
                case TextureFault::HeaderCutShort:
                  // Here neededLength is the size of the header, and below, for DataCutShort, the
                  // length that the header's contents call for. A file of 100 bytes whose header
                  // takes 128 reads "is 100 bytes long and ends inside its 128-byte DDS header".
                  return name + " is " + check_text::Count(f.textureLength, "byte", "bytes") +
                         " long and ends inside its " + Decimal(f.neededLength) + "-byte DDS header";
                case TextureFault::DataCutShort:
                  // Prints what the header claims beside the length the file really has, so that
                  // the reader can tell a file cut short from a header with wrong sides or too
                  // many mip levels. The needed length comes last without a unit, as the bytes are
                  // named at the start of the sentence.
                  return name + " is " + check_text::Count(f.textureLength, "byte", "bytes") + " long; its header (" +
                         Decimal(f.width) + "x" + Decimal(f.height) + ", " + f.textureFormat + ", " +
                         check_text::Count(f.mipCount, "mip level", "mip levels") + ") needs " +
                         Decimal(f.neededLength);
                // None has no wording of its own: it leaves the switch, and the quoted name alone
                // is returned. Listing it, where a default would have served, lets a compiler that
                // warns about unhandled enum values point at a new TextureFault that has no text
                // yet.
                case TextureFault::None: break;
              }
              return name;
            },
        .fields = kTextureFileFields,
        .thresholds = kTextureFileThresholds,
        .brief = "A texture the mesh names is not a DDS file, or is cut short.",
        .full = "The game loads each texture a mesh names as a DDS file: a header of {dds-header} bytes "
                "({dds-dx10-header} with the extension for newer formats) that gives the sides, the pixel format "
                "and the number of mip levels, then the levels. A file that does not start with \"DDS \", ends "
                "inside its header or is shorter than its levels need cannot be loaded: the level stops loading, or "
                "the object is drawn without its texture. Only textures found below the mod root are looked at.",
        .help = "Convert the image to DDS again (DXT1 without alpha, DXT5 with alpha, with all its mip levels) under "
                "the name the material uses, or copy it again if it was cut short on the way. A file may be longer "
                "than its levels need, not shorter.",
    },
    CheckRow{
        .check = Check::TextureSize,
        .name = "texture-size",
        .group = 1,
        .ruleName = "TextureSideNotPowerOfTwo",
        .fastMode = true,
        .run = CheckTextureSizes,
        .message = check_text::AtMatTexture,
        .sentence =
            [](const Finding& f) {
              // Gives both sides without saying which one breaks the rule, since it can be either
              // or both. In 512x384 it is the 384, which lies between the powers 256 and 512.
              return check_text::Quoted(f.texture) + " is " + Decimal(f.width) + "x" + Decimal(f.height) +
                     "; the sides of a DDS texture must be powers of two";
            },
        .fields = kTextureSizeFields,
        .thresholds = {},
        .brief = "A DDS texture's width or height is not a power of two.",
        .full = "The game expects the sides of its textures to be powers of two (1, 2, 4, and so on up to 2048 and "
                "more). A texture with another width or height fails to load on many graphics cards, which stops "
                "the level from loading, or is drawn stretched and blurred.",
        .help = "Resize the image so that both sides are powers of two (they need not be equal: 512 by 256 is "
                "fine) and convert it to DDS again.",
    },
    CheckRow{
        .check = Check::TextureMissing,
        .name = "texture-missing",
        .group = 1,
        .ruleName = "TextureNotFound",
        .fastMode = true,
        .run = CheckMissingTextures,
        .message = check_text::AtMatTexture,
        .sentence =
            [](const Finding& f) {
              // The finding has no numbers to compare, so only the name varies. The two places are
              // given in the order of the lookup, the mod root before the archives.
              return check_text::Quoted(f.texture) +
                     " is found neither below the mod root nor in an archive the mount lists mount at its first "
                     "folder";
            },
        .fields = kTextureMissingFields,
        .thresholds = {},
        .brief = "A texture the mesh names is found nowhere the game looks.",
        .full = "The game looks for a texture a material names below the mod root, then in the zip archives that "
                "ClientArchives.con and ServerArchives.con mount at the path's first folder, in their order. A "
                "texture found in none of them is the most common reason a mod crashes the game or fails to load "
                "a level. The check runs only with --archives, and only when the scan sees every place a texture "
                "can come from: the mod root holds a mount list, and every archive the lists name is found and "
                "read. Otherwise the summary says that texture references were not checked, and why.",
        .help = "Put the texture where the path says, below the mod root or in an archive the lists mount at its "
                "first folder, or correct the path in the material and export the mesh again. Paths are compared "
                "ignoring case, and either slash separates folders. Where the base game's archives are not two "
                "levels above the mod root, --game-root names the game's folder.",
    },
    CheckRow{
        .check = Check::NonFinite,
        .name = "nonfinite",
        .group = 1,
        .ruleName = "NonFiniteVertexFloats",
        .fastMode = false,
        .run = CheckNonFinite,
        .message = [](std::string_view name,
                      const Finding& f) { return std::string(name) + " (" + Decimal(f.nonfiniteCount) + ")"; },
        .sentence =
            [](const Finding& f) {
              // Worded for NaNs and infinities together, as the tally behind nonfiniteCount does
              // not tell them apart: a count of 2 may be one of each.
              std::string s = f.nonfiniteCount == 1
                                  ? std::string("1 vertex float is a NaN or an infinity")
                                  : Decimal(f.nonfiniteCount) + " vertex floats are NaNs or infinities";
              // The place is told as a vertex and an attribute record, both counted from 0, which
              // a person can look up more easily than a bare byte offset. With a count of 2,
              // vertex 5, attribute 1 and offset 172, the sentence goes on "; the first is in
              // vertex 5, attribute 1, at byte offset 172". A negative vertex leaves the whole
              // clause out, the attribute included.
              if (f.firstNonfiniteVertex >= 0) {
                s += f.nonfiniteCount == 1 ? ", in vertex " : "; the first is in vertex ";
                s += Decimal(f.firstNonfiniteVertex) + ", attribute " + Decimal(f.firstNonfiniteAttribute);
                // Nested in the test on the vertex, so an offset is never printed without the
                // vertex it belongs to, while a known vertex can stand without an offset.
                if (f.firstNonfiniteOffset >= 0) s += ", at byte offset " + Decimal(f.firstNonfiniteOffset);
              }
              return s;
            },
        .fields = kNonFiniteFields,
        .thresholds = {},
        .brief = "The vertex data holds NaNs or infinities that the nan check does not count.",
        .full = "The nan check counts one bit pattern only, the NaN a processor makes for an invalid operation. "
                "Exporters also write NaNs of other patterns and infinities, which the game uses as they are, with "
                "the same result: the vertex has no place, and its triangles vanish, flicker or stretch across the "
                "screen. This check reads the floats of the vertex attributes that hold 32-bit floats (positions, "
                "normals, texture coordinates), as the attribute records describe each vertex, and counts those "
                "whose exponent bits are all set; packed colours and bytes are never read as floats.",
        .help = "Export the mesh again after mending its source, as for NaNs: remove degenerate faces, recompute "
                "normals and tangents, and check the UVs. JSON and SARIF give the first vertex and attribute "
                "record (counting from 0) and its byte offset. A mesh whose attribute records do not describe its "
                "vertex size is not checked. Fast Mode skips this check.",
    },
    CheckRow{
        .check = Check::TemplateMesh,
        .name = "template-mesh",
        .group = 1,
        .ruleName = "TemplateMeshNotFound",
        .fastMode = true,
        .run = nullptr,
        .runTemplates = CheckTemplateMeshes,
        .message = check_text::AtTemplateLine,
        .sentence =
            [](const Finding& f) {
              // Ends in the dot so that an extension can be put straight after it: the missing
              // kind in the next statement, and the kind that was found in the one after.
              const std::string named = "Meshes/" + f.templateName + ".";
              // The kind is put in lower case only where it serves as a file extension. For a
              // template crate of kind StaticMesh the sentence names Meshes/crate.staticmesh,
              // while further on the kind is printed as the template spells it, so that the reader
              // can search the template for it.
              std::string s = "The geometry template " + f.templateName + " looks for " + named +
                              LowerAscii(f.templateKind) + ", which is not found";
              // Set when a mesh of the same name but another kind exists, which means that the
              // template's kind is wrong and not that a file is missing. With otherKind
              // bundledmesh the example goes on "; Meshes/crate.bundledmesh is there; the template
              // says StaticMesh". When it is empty, the sentence tells only of the missing file.
              if (!f.otherKind.empty()) {
                s += "; " + named + f.otherKind + " is there; the template says " + f.templateKind;
              }
              // IfBlock comes last in the wording of each template check that reports at a
              // template line, so what it adds about the command's surroundings follows the
              // complete statement.
              return s + check_text::IfBlock(f);
            },
        .fields = kTemplateMeshFields,
        .thresholds = {},
        .brief = "A geometry template's mesh is not found.",
        .full = "GeometryTemplate.create KIND NAME makes a geometry template whose mesh is the file "
                "Meshes/NAME.KIND in the folder of the template file. When no such mesh is found below the mod "
                "root or in the archives mounted at Objects, the object is invisible, or the game stops, when a "
                "level places it. When a mesh of the same name but another kind is there, the finding says so: "
                "the template names the wrong kind. Only the kinds the scan reads are checked, and only with "
                "--templates when the scan sees the mod whole (as for texture-missing).",
        .help = "Put the mesh in the Meshes folder beside the template under the name the template gives, or "
                "correct the name or the kind in the GeometryTemplate.create line. Names are compared ignoring "
                "case, and either slash separates folders.",
    },
    CheckRow{
        .check = Check::TemplateCollision,
        .name = "template-collision",
        .group = 1,
        .ruleName = "TemplateCollisionMeshNotFound",
        .fastMode = true,
        .run = nullptr,
        .runTemplates = CheckTemplateCollisions,
        .message = check_text::AtTemplateLine,
        .sentence =
            [](const Finding& f) {
              // The extension is fixed, unlike in the template-mesh row, because a collision
              // template gives a name and no kind. There is thus no other kind to suggest either.
              return "The collision template " + f.templateName + " looks for Meshes/" + f.templateName +
                     ".collisionmesh, which is not found" + check_text::IfBlock(f);
            },
        .fields = kTemplateCollisionFields,
        .thresholds = {},
        .brief = "A collision template's collision mesh is not found.",
        .full = "CollisionManager.createTemplate NAME makes a collision template whose mesh is the file "
                "Meshes/NAME.collisionmesh in the folder of the template file. Without it the object has no "
                "collision, or the game stops when a level places it. The check runs with --templates when the "
                "scan sees the mod whole.",
        .help = "Export the collision mesh under the name the template gives into the Meshes folder beside the "
                "template, or correct the name in the CollisionManager.createTemplate line.",
    },
    CheckRow{
        .check = Check::TemplateGeometry,
        .name = "template-geometry",
        .group = 1,
        .ruleName = "GeometryTemplateNotCreated",
        .fastMode = true,
        .run = nullptr,
        .runTemplates = CheckTemplateGeometryNames,
        .message = check_text::AtTemplateLine,
        .sentence =
            [](const Finding& f) {
              // Speaks of a template that was never created, not of a file: a geometry template
              // that exists but lacks its mesh is the business of the template-mesh row. The
              // templateName here is the name being referred to, not that of the object template
              // which refers to it.
              return "An object template names the geometry template " + f.templateName +
                     ", which no template file creates" + check_text::IfBlock(f);
            },
        .fields = kTemplateNameFields,
        .thresholds = {},
        .brief = "An object template names a geometry template that no file creates.",
        .full = "ObjectTemplate.geometry NAME gives an object the geometry template NAME, which some template "
                "file must create with GeometryTemplate.create. When none does, the object has no mesh: it is "
                "invisible, or the game stops when a level places it. A name is often misspelt, or its prefix "
                "doubled. The check runs with --templates when the scan sees the mod whole.",
        .help = "Correct the name in the ObjectTemplate.geometry line, or create the geometry template. Names are "
                "compared ignoring case.",
    },
    CheckRow{
        .check = Check::TemplateCollisionName,
        .name = "template-collision-name",
        .group = 1,
        .ruleName = "CollisionTemplateNotCreated",
        .fastMode = true,
        .run = nullptr,
        .runTemplates = CheckTemplateCollisionNames,
        .message = check_text::AtTemplateLine,
        .sentence =
            [](const Finding& f) {
              // The counterpart of the template-geometry sentence for collision templates; keep
              // the two alike when rewording one. A collision template that is created but has no
              // mesh file comes under template-collision.
              return "An object template names the collision template " + f.templateName +
                     ", which no template file creates" + check_text::IfBlock(f);
            },
        .fields = kTemplateNameFields,
        .thresholds = {},
        .brief = "An object template names a collision template that no file creates.",
        .full = "ObjectTemplate.collisionMesh NAME (or ObjectTemplate.setCollisionMesh NAME) gives an object the "
                "collision template NAME, which some template file must create with "
                "CollisionManager.createTemplate. When none does, the object has no collision. The check runs "
                "with --templates when the scan sees the mod whole.",
        .help = "Correct the name in the object template's line, or create the collision template. Names are "
                "compared ignoring case.",
    },
    CheckRow{
        .check = Check::TemplateInclude,
        .name = "template-include",
        .group = 1,
        .ruleName = "TemplateIncludeFailed",
        .fastMode = true,
        .run = nullptr,
        .runTemplates = CheckTemplateIncludes,
        .message = check_text::AtTemplateLine,
        .sentence =
            [](const Finding& f) {
              // For this check templateName holds the file that the include or run command names,
              // and not the name of a template.
              const std::string named = check_text::Quoted(f.templateName);
              std::string s;
              // The faults differ in what happened to the file: in a cycle it is open already,
              // past either limit it is not followed, and in the remaining case it was not found.
              // Each branch only sets s, so that the return below can add the IfBlock text to all
              // of them.
              switch (f.includeFault) {
                case IncludeFault::Cycle:
                  s = named + " is being read already, around this command: it is not read again inside itself";
                  break;
                case IncludeFault::TooDeep:
                  // Counts files open at the same time, one inside the other. A .con file that
                  // includes many files one after another does not get nearer to this limit, as
                  // each is closed before the next is opened.
                  s = named + " would be read inside " + Decimal(kTemplateDepthLimit) +
                      " files already open, one inside the other; reading stops there";
                  break;
                case IncludeFault::TooMany:
                  // Counts the files read for one .con file in total, however shallow the nesting.
                  // It bounds includes that fan out, where the depth limit does not help: a file
                  // that runs two others, each of which runs two more, reaches 14 files in three
                  // levels.
                  s = named + " would be read after " + Decimal(kTemplateIncludeLimit) +
                      " files read already for one .con file; reading stops there";
                  break;
                // The default carries the ordinary fault, a file that is not there. A new
                // IncludeFault would get this wording too until it has a case of its own, so add
                // the case together with the enum value.
                default: s = named + " is not found beside the file that names it"; break;
              }
              return s + check_text::IfBlock(f);
            },
        .fields = kTemplateIncludeFields,
        .thresholds = kTemplateIncludeThresholds,
        .brief = "An include or run command names a file that is not found, one being read already, or one "
                 "nested too deep.",
        .full = "include FILE and run FILE read another template file, its path relative to the folder of the "
                "file that names it. What a file that is not found would have set up is missing from the game. "
                "A file that includes itself, directly or through others, would be read without end, and the "
                "game stops reading files nested more than {depth-limit} deep. Vellmark follows at most "
                "{include-limit} includes for one .con file (only runs that multiply their arguments need more). "
                "A file not found is reported with --templates when the scan sees the mod whole; a cycle, "
                "nesting too deep and too many includes are reported whenever templates are read.",
        .help = "Correct the path in the include or run line (relative to the file's own folder), or put the file "
                "there. Break a cycle by moving what both files need into a third one that both include. Rule: "
                "at most {depth-limit} files read one inside the other.",
    },
    CheckRow{
        .check = Check::LodDistance,
        .name = "lod-distance",
        .group = 1,
        .ruleName = "LodDistanceWrong",
        .fastMode = true,
        .run = nullptr,
        .runTemplates = CheckLodDistances,
        .message = check_text::AtLod,
        .sentence =
            [](const Finding& f) {
              using check_text::Count;
              // The three endings below share this opening, which gives the template's file and
              // line, because the finding itself is listed under the mesh and would not otherwise
              // lead to the line to correct. The distance is appended as text, without a
              // conversion from a number.
              std::string s = check_text::TemplateFileName(f) + " line " + Decimal(f.line) + " sets " + f.distance +
                              " for " + check_text::Lod(f.lod) + " of geom " + Decimal(f.geom);
              // The order of the two tests matters. A negative lodCount says that the mesh has no
              // such geom, and then there is no LOD count to speak of; this has to be settled
              // before the next branch prints lodCount. As geoms count from 0, a line for geom 2
              // of a mesh with 2 geoms ends here.
              if (f.lodCount < 0) return s + "; the mesh has " + Count(f.geomCount, "geom", "geoms");
              // The geom exists but no earlier LOD is given to compare with, which marks a LOD
              // that the mesh lacks. LODs count from 0 as well: a distance for LOD 3 in a geom
              // with 3 LODs is one too far.
              if (f.previousLod < 0) {
                return s + "; geom " + Decimal(f.geom) + " of the mesh has " + Count(f.lodCount, "LOD", "LODs");
              }
              // What remains is a distance that does not grow. An equal distance is wrong too,
              // hence "not more than": 50 for LOD 1 after 50 for LOD 0 is reported. The earlier
              // LOD is taken from previousLod and not worked out as lod - 1, so the sentence names
              // the LOD whose distance was really compared.
              return s + ", not more than the " + f.previousDistance + " of " + check_text::Lod(f.previousLod) +
                     "; each LOD's distance must be greater than the one before";
            },
        .fields = kLodDistanceFields,
        .thresholds = {},
        .brief = "A template sets a LOD distance for a geom or LOD the mesh does not have, or distances that do not "
                 "grow.",
        .full = "GeometryTemplate.setSubGeometryLodDistance GEOM LOD DISTANCE sets the distance at which LOD LOD of "
                "geom GEOM of the active geometry template's mesh gives way to the next. A distance for a geom or "
                "a LOD that the mesh does not have is silently wrong: the LODs switch at other distances than "
                "meant. The distances of one geom must grow from each LOD to the next, or a LOD is never drawn. "
                "The finding is on the mesh's row and names the template line; it is reported whenever templates "
                "are read and the mesh is found.",
        .help = "Give distances only for the geoms and LODs the mesh has (both counted from 0), each LOD's greater "
                "than the one before, or export the mesh with the LODs the template expects.",
    },
    CheckRow{
        .check = Check::UnusedMesh,
        .name = "unused-mesh",
        .group = 1,
        .ruleName = "MeshNotUsed",
        .fastMode = true,
        .run = nullptr,
        .runTemplates = CheckUnusedMeshes,
        .message = [](std::string_view name, const Finding&) { return std::string(name); },
        .sentence =
            [](const Finding& f) {
              // The verb goes into Count with the noun to agree with the number: a length of 1
              // gives "1 byte ships", a length of 2 "2 bytes ship".
              return "No geometry template names this mesh; its " +
                     check_text::Count(f.meshLength, "byte ships", "bytes ship") + " with the mod unused";
            },
        .fields = kUnusedMeshFields,
        .thresholds = {},
        .brief = "A mesh below the objects folder is named by no geometry template.",
        .full = "The game loads a mesh only when a geometry template names it: a mesh below the top folder "
                "objects that no template names is never drawn, and is dead weight in every download of the mod. "
                "The summary gives the count and the bytes of unused meshes. The check runs with --templates when "
                "the scan sees the mod whole, for the kinds the scan reads.",
        .help = "Delete the mesh, or create the geometry template that should use it (GeometryTemplate.create "
                "KIND NAME in a template file of the folder above its Meshes folder).",
    },
};

// Taken from the table so that nothing has to be updated by hand when a row is added.
inline constexpr size_t kCheckCount = kCheckTable.size();

// Every check, in the table's order.
inline constexpr std::array<Check, kCheckCount> kAllChecks = [] {
  // Copied from the rows at compile time. Since the static_assert below makes row i hold enum
  // value i, the list is in the enum's order too.
  std::array<Check, kCheckCount> all{};
  for (size_t i = 0; i < kCheckCount; ++i) all[i] = kCheckTable[i].check;
  return all;
}();

// The table is indexed by the enum.
static_assert([] {
  // Compares each row's position with the numeric value of its check. If the rows for range and
  // triangles were swapped, the build would stop here, whereas at run time each would quietly take
  // on the other's name and texts. The loop covers the rows that exist, so a value appended to the
  // enum still needs its row.
  for (size_t i = 0; i < kCheckCount; ++i) {
    if (static_cast<size_t>(kCheckTable[i].check) != i) return false;
  }
  return true;
}());

// A plain array access without a range check: the argument has to be a check that has a row, not a
// number cast to Check. The reference stays valid for the life of the program.
inline const CheckRow& RowOf(Check check) { return kCheckTable[static_cast<size_t>(check)]; }

// Each threshold a mod may set is one its check's row names.
static_assert([] {
  // Goes from the settings to the rows and not the other way round: a row may list numbers that no
  // mod can set, such as the size of a DDS header, but a setting that is absent from its row's
  // thresholds stops the build.
  for (const ThresholdSetting& setting : kThresholdSettings) {
    bool named = false;
    for (const Threshold& t : kCheckTable[static_cast<size_t>(setting.check)].thresholds) {
      // Key and value must match in the same entry. The member pointer picks the setting's field
      // out of a default CheckThresholds, so changing a default there without changing the number
      // in the row, or the reverse, fails to compile. If the default were 4 and the row still said
      // 5, named would stay false. Once one entry matches, the later ones cannot undo it.
      named = named || (t.key == setting.key && t.value == CheckThresholds{}.*setting.member);
    }
    if (!named) return false;
  }
  return true;
}());

// A help text with each "{key}" of the row's thresholds replaced by its value.
std::string ExpandThresholds(std::string_view text, std::span<const Threshold> thresholds);

}  // namespace vellmark
