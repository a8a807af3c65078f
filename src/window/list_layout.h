#pragma once
// How a window fits its controls to their texts, once for every toolkit:
// the top row of inputs when a text needs more room than designed, and the
// smallest size that shows every control (the list's columns are
// list_columns.h's). The toolkit measures the texts in its own fonts; the
// rules here decide.
//
// Lengths are in pixels at 96 DPI unless a comment says device pixels; a
// front end at another DPI scales with Scaled.

namespace vellmark {

// A length at 96 DPI, at dpi.
int Scaled(int pixels, int dpi);

// The places of the top row's controls (96 DPI). The design places them;
// where the toolkit's texts need more room (its font stands in for the
// designed one, or the Mesh Type list holds a longer entry), the labels
// widen, the boxes after them move right, and the Start column moves right
// by as much, so nothing overlaps and nothing is cut.
struct ControlPlace {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int Right() const { return left + width; }
};
struct InputRowNeeds {
  // Widths the texts need, with the toolkit's padding (96 DPI).
  int modLabel = 0;
  int subLabel = 0;
  int typeLabel = 0;
  int typeList = 0;  // the longest entry, its arrow and frame
  int fastMode = 0;  // the box, the gap and the text
  int readArchives = 0;
  int gameRootLabel = 0;
  int checkTemplates = 0;
};
struct InputRow {
  ControlPlace start, modPath, modLabel, subPath, subLabel, typeLabel, typeList, fastMode, browse, readArchives;
  // "Game Root" beside "Read Archives", whose archives it is for.
  ControlPlace gameRootLabel, gameRoot;
  // "Check Templates" after the "..." button, on the Mod Path's line.
  ControlPlace checkTemplates;
  // The right edge of the rightmost control.
  int Right() const;
  // The right edge in the narrowest window, the Game Root box at its least
  // width: what MinimumOuterSize keeps in view.
  int leastRight = 0;
};
// The Game Root box takes what the client width leaves of the row, at least
// kGameRootLeast and at most kGameRootMost wide (the Mod Path box's design).
inline constexpr int kGameRootLeast = 120;
inline constexpr int kGameRootMost = 345;
// clientWidth at 96 DPI; 0 lays the row out for the narrowest window.
InputRow LayOutInputRow(const InputRowNeeds& needs, int clientWidth = 0);

// The smallest outer size of the window (device pixels): the design's
// minimum (500 x 300 at 96 DPI), or wider where the row of inputs needs it
// to show every control in full (its least right edge, a margin, and the
// frame).
struct WindowExtent {
  int width = 0;
  int height = 0;
};
WindowExtent MinimumOuterSize(const InputRow& row, int dpi, int frameWidth);
inline constexpr WindowExtent kDesignMinimumOuter{500, 300};
// The window's client size as designed (96 DPI), where it opens.
inline constexpr WindowExtent kDesignClient{897, 660};

}  // namespace vellmark
