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
  EXPECT_EQ(designed.Right(), 585);

  // A longer kind and wider labels: the boxes move right, the Start column
  // with them, and the Mod Path box still ends where the list of kinds does.
  const InputRow wide = LayOutInputRow({.modLabel = 58, .subLabel = 56, .typeLabel = 66, .typeList = 110, .fastMode = 90,
                                          .readArchives = 100});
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
  EXPECT_EQ(wide.Right(), wide.readArchives.Right());

  // The smallest window shows "Read Archives" whole.
  EXPECT_EQ(MinimumOuterSize(designed, 96, 16).width, 585 + 8 + 16);
  EXPECT_EQ(MinimumOuterSize(designed, 96, 16).height, 300);
  EXPECT_EQ(MinimumOuterSize(designed, 192, 16).width, 2 * 593 + 16);
  EXPECT_EQ(MinimumOuterSize(designed, 192, 16).height, 600);
}

}  // namespace
}  // namespace vellmark
