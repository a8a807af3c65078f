#include "window/list_layout.h"

#include <algorithm>
#include <string>

namespace vellmark {

// Adding 48, half of 96, rounds to the nearest pixel: 19 at 120 DPI is 23.75 and gives 24.
int Scaled(int pixels, int dpi) { return dpi == 96 ? pixels : (pixels * dpi + 48) / 96; }

int InputRow::Right() const {
  int right = 0;
  for (const ControlPlace* p : {&start, &modPath, &modLabel, &subPath, &subLabel, &typeLabel, &typeList, &fastMode,
                                &browse, &readArchives, &gameRootLabel, &gameRoot, &checkTemplates}) {
    right = std::max(right, p->Right());
  }
  return right;
}

constexpr int kMargin = 8;  // between the rightmost control and the window's edge

InputRow LayOutInputRow(const InputRowNeeds& needs, int clientWidth) {
  constexpr int kGap = 4;  // between a label and its box
  InputRow row;
  row.modLabel = {8, 11, std::max(49, needs.modLabel), 13};
  row.subLabel = {8, 35, std::max(47, needs.subLabel), 13};
  const int boxLeft = std::max({64, row.modLabel.Right() + kGap, row.subLabel.Right() + kGap});
  row.subPath = {boxLeft, 32, 185, 19};
  row.typeLabel = {std::max(256, row.subPath.Right() + 7), 35, std::max(56, needs.typeLabel), 13};
  row.typeList = {std::max(320, row.typeLabel.Right() + kGap), 32, std::max(89, needs.typeList), 21};
  // The Mod Path box ends where the list of kinds ends, as designed.
  row.modPath = {boxLeft, 8, row.typeList.Right() - boxLeft, 19};
  const int shift = row.typeList.Right() - 409;
  row.start = {416 + shift, 8, 73, 25};
  // The check boxes sit on the middle of the list of kinds, their texts on
  // its line: at the designed top (40) they stood 6 px below it.
  const int onTheList = row.typeList.top + (row.typeList.height - 17) / 2;
  row.fastMode = {416 + shift, onTheList, std::max(73, needs.fastMode), 17};
  row.browse = {495 + shift, 8, 25, 21};
  // "Read Archives" under the "..." button, after "Fast Mode".
  row.readArchives = {std::max(495 + shift, row.fastMode.Right() + 6), onTheList, std::max(90, needs.readArchives), 17};
  // Its label and box as the Sub Path's are, on the same line.
  row.gameRootLabel = {row.readArchives.Right() + 8, 35, std::max(58, needs.gameRootLabel), 13};
  row.gameRoot = {row.gameRootLabel.Right() + kGap, 32, kGameRootLeast, 19};
  row.checkTemplates = {row.browse.Right() + 8, 10, std::max(105, needs.checkTemplates), 17};
  row.leastRight = row.Right();
  row.gameRoot.width = std::clamp(clientWidth - kMargin - row.gameRoot.left, kGameRootLeast, kGameRootMost);
  return row;
}

WindowExtent MinimumOuterSize(const InputRow& row, int dpi, int frameWidth) {
  return {std::max(Scaled(kDesignMinimumOuter.width, dpi), Scaled(row.leastRight + kMargin, dpi) + frameWidth),
          Scaled(kDesignMinimumOuter.height, dpi)};
}

}  // namespace vellmark
