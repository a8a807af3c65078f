#include "window/list_layout.h"

#include <gtest/gtest.h>

namespace vellmark {
namespace {

TEST(InputRow, TheDesignUnlessATextNeedsMoreRoom) {
  const InputRow designed = LayOutInputRow({});
  EXPECT_EQ(designed.typeList.left, 320);
  EXPECT_EQ(designed.typeList.Right(), 409);
  EXPECT_EQ(designed.modPath.left, 64);
  EXPECT_EQ(designed.modPath.Right(), 409);
  EXPECT_EQ(designed.start.left, 416);
  EXPECT_EQ(designed.browse.left, 495);
  EXPECT_EQ(designed.readArchives.left, 495);
  EXPECT_EQ(designed.gameRootLabel.left, 593);
  EXPECT_EQ(designed.gameRoot.left, 655);
  EXPECT_EQ(designed.gameRoot.top, designed.subPath.top);
  // The check boxes' middle is the list of kinds' middle.
  for (const ControlPlace* box : {&designed.fastMode, &designed.readArchives}) {
    EXPECT_EQ(2 * box->top + box->height, 2 * designed.typeList.top + designed.typeList.height);
  }
  EXPECT_EQ(designed.gameRoot.width, kGameRootLeast);
  EXPECT_EQ(designed.Right(), 775);
  EXPECT_EQ(designed.leastRight, 775);

  // A longer kind and wider labels: the boxes move right, the Start column
  // with them, and the Mod Path box still ends where the list of kinds does.
  const InputRow wide = LayOutInputRow({.modLabel = 58,
                                        .subLabel = 56,
                                        .typeLabel = 66,
                                        .typeList = 110,
                                        .fastMode = 90,
                                        .readArchives = 100,
                                        .gameRootLabel = 70});
  EXPECT_EQ(wide.modPath.left, 70);
  EXPECT_EQ(wide.subPath.left, 70);
  EXPECT_EQ(wide.typeLabel.left, 262);
  EXPECT_EQ(wide.typeList.left, 332);
  EXPECT_EQ(wide.typeList.width, 110);
  EXPECT_EQ(wide.modPath.Right(), wide.typeList.Right());
  EXPECT_EQ(wide.start.left, 416 + 442 - 409);
  EXPECT_GE(wide.start.left, wide.typeList.Right() + 7);
  EXPECT_EQ(wide.fastMode.width, 90);
  EXPECT_EQ(wide.readArchives.left, wide.fastMode.Right() + 6);
  // "Game Root" follows "Read Archives", its label as wide as its text.
  EXPECT_EQ(wide.gameRootLabel.left, wide.readArchives.Right() + 8);
  EXPECT_EQ(wide.gameRoot.left, wide.gameRootLabel.Right() + 4);
  EXPECT_EQ(wide.Right(), wide.gameRoot.Right());

  // The Game Root box takes the room a wider window leaves, up to a cap;
  // only its width changes.
  const struct {
    int clientWidth;
    int width;
  } widths[] = {
      {0, kGameRootLeast}, {700, kGameRootLeast}, {kDesignClient.width, 897 - 8 - 655}, {2000, kGameRootMost}};
  for (const auto& w : widths) {
    const InputRow row = LayOutInputRow({}, w.clientWidth);
    EXPECT_EQ(row.gameRoot.width, w.width) << w.clientWidth;
    EXPECT_EQ(row.gameRoot.left, designed.gameRoot.left);
    EXPECT_EQ(row.leastRight, designed.leastRight);
  }

  // The smallest window shows the Game Root box whole, at its least width.
  EXPECT_EQ(MinimumOuterSize(designed, 96, 16).width, 775 + 8 + 16);
  EXPECT_EQ(MinimumOuterSize(LayOutInputRow({}, 2000), 96, 16).width, 775 + 8 + 16);
  EXPECT_EQ(MinimumOuterSize(designed, 96, 16).height, 300);
  EXPECT_EQ(MinimumOuterSize(designed, 192, 16).width, 2 * 783 + 16);
  EXPECT_EQ(MinimumOuterSize(designed, 192, 16).height, 600);
}

}  // namespace
}  // namespace vellmark
