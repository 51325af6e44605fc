/*
 * Checks the editor's button bar through plain data, with no window opened: an editor state and a
 * text measurer go into layoutEditorBar, and the tests read the returned box and buttons. The bar
 * is a snapshot of the editor at that moment, so the tests lay it out anew after changing the
 * editor before they look at checked or enabled states. Hit tests run on the same snapshot through
 * barButtonAt, and paintEditorBar turns it into draw commands that are searched for the tip and
 * the focus ring. The fake measurer's round widths make the expected pixel positions exact.
 */
#include "ui/editor_bar.h"

#include <gtest/gtest.h>

#include "ui/fake_measurer.h"

namespace scrollcap::ui {
namespace {

using annotate::editor;

// `r` is in window pixels while `limit` and `window` share desktop coordinates, so the window's
// origin is subtracted first: a monitor from -1280 to 0 in a window starting at -1280 becomes 0 to
// 1280. Touching an edge counts as inside, which a bar held at x 0 needs.
bool inside(RectF r, Rect limit, Rect window) {
  return r.x >= static_cast<float>(limit.x0 - window.x0) && r.y >= static_cast<float>(limit.y0 - window.y0) &&
         r.right() <= static_cast<float>(limit.x1 - window.x0) && r.bottom() <= static_cast<float>(limit.y1 - window.y0);
}

TEST(EditorBar, StandsBesideTheSelectionInsideItsMonitor) {
  // With the round measurer, the whole bar is 1106 pixels wide and 36 high at 96 DPI.
  struct Case {
    const char* label;
    Rect window, monitor, selection;
    unsigned dpi;
    RectF box;  // in the window's pixels
    int rows;
  };
  const Rect full{0, 0, 1280, 800};
  // The expected boxes follow from a gap of 6 pixels at 96 DPI. Below: x = 1270 - 1106 = 164, y =
  // 400 + 6 = 406. Above: y = 500 - 6 - 36 = 458. On the second monitor the selection's right edge
  // is -100 + 1280 = 1180 in the window, so x = 1180 - 1106 = 74.
  const Case cases[] = {
      {"below, its right edge under the selection's", full, full, {200, 100, 1270, 400}, 96, {164, 406, 1106, 36}, 1},
      {"under a narrow selection, held inside the monitor", full, full, {10, 100, 200, 400}, 96, {0, 406, 1106, 36}, 1},
      {"above, with no room below", full, full, {200, 500, 1270, 790}, 96, {164, 458, 1106, 36}, 1},
      {"inside, along the bottom, on a full-screen selection", full, full, full, 96, {174, 758, 1106, 36}, 1},
      {"the second monitor, left of the primary", {-1280, 0, 1280, 800}, {-1280, 0, 0, 800}, {-1000, 100, -100, 300},
       96, {74, 306, 1106, 36}, 1},
      {"two rows on a monitor narrower than the bar", {0, 0, 800, 600}, {0, 0, 800, 600}, {100, 100, 300, 200}, 96,
       {0, 206, 654, 66}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::FakeMeasurer measurer;
    const editor e(c.selection, c.monitor, c.dpi);
    const editorBar bar = layoutEditorBar(e, c.window, c.monitor, c.dpi, measurer);
    EXPECT_FLOAT_EQ(bar.box.x, c.box.x);
    EXPECT_FLOAT_EQ(bar.box.y, c.box.y);
    EXPECT_FLOAT_EQ(bar.box.height, c.box.height);
    EXPECT_FLOAT_EQ(bar.box.width, c.box.width);
    EXPECT_TRUE(inside(bar.box, c.monitor, c.window));
    // Rows are counted by changes of y from one button to the next, which works because the
    // buttons are listed row by row.
    float firstRow = bar.buttons.front().rect.y;
    int rows = 1;
    for (const barButton& b : bar.buttons) {
      EXPECT_TRUE(inside(b.rect, c.monitor, c.window)) << b.name;
      EXPECT_GE(b.rect.x, bar.box.x);
      EXPECT_LE(b.rect.right(), bar.box.right());
      if (b.rect.y != firstRow) ++rows, firstRow = b.rect.y;
    }
    EXPECT_EQ(rows, c.rows);
    // Nothing overlaps.
    for (std::size_t i = 1; i < bar.buttons.size(); ++i) {
      // Only neighbours in one row are compared; the first button of a new row starts again at the
      // left.
      if (bar.buttons[i].rect.y == bar.buttons[i - 1].rect.y) {
        EXPECT_GE(bar.buttons[i].rect.x, bar.buttons[i - 1].rect.right());
      }
    }
  }
}

TEST(EditorBar, ScalesWithTheDpiThePictureWasTakenAt) {
  testing::FakeMeasurer measurer;
  const Rect monitor{0, 0, 2560, 1600};
  const editor e({100, 100, 2000, 900}, monitor, 144);
  const editorBar bar = layoutEditorBar(e, monitor, monitor, 144, measurer);
  // 144 DPI is 1.5 times 96: 36 becomes 54, 1106 becomes 1659, and the gap of 6 becomes 9, so y =
  // 900 + 9.
  EXPECT_FLOAT_EQ(bar.box.height, 54);
  EXPECT_FLOAT_EQ(bar.box.width, 1659);
  EXPECT_FLOAT_EQ(bar.box.y, 909);
}

TEST(EditorBar, NamesItsButtonsAndSaysWhatIsChosen) {
  testing::FakeMeasurer measurer;
  const Rect monitor{0, 0, 1280, 800};
  editor e({100, 100, 600, 400}, monitor, 96);
  // Returns a reference into the bar passed in, so `undo` and `done` below must not be used once
  // `bar` is assigned again. An unknown name records a failure and falls back to the first button,
  // which lets the test go on.
  const auto named = [&](const editorBar& bar, const std::string& name) -> const barButton& {
    for (const barButton& b : bar.buttons)
      if (b.name == name) return b;
    ADD_FAILURE() << "no button " << name;
    return bar.buttons.front();
  };
  editorBar bar = layoutEditorBar(e, monitor, monitor, 96, measurer);
  std::vector<std::string> names;
  for (const barButton& b : bar.buttons) names.push_back(b.name);
  const std::vector<std::string> expected{"矩形", "椭圆", "箭头", "直线", "画笔", "马克笔", "文字", "序号", "马赛克",
                                          "模糊", "红色", "橙色", "黄色", "绿色", "蓝色", "紫色", "黑色", "白色",
                                          "细",   "中",   "粗",   "撤销", "重做", "贴图", "复制", "保存", "取消", "完成"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(named(bar, "矩形").tip, "矩形 (R)");
  EXPECT_EQ(named(bar, "马赛克").tip, "马赛克 (X)");
  EXPECT_EQ(named(bar, "撤销").tip, "撤销 (Ctrl+Z)");
  EXPECT_EQ(named(bar, "完成").tip, "完成 (Enter)");
  EXPECT_EQ(named(bar, "贴图").tip, "贴图 (Ctrl+T)");
  // No tool is in hand while the selection can still change; nothing to undo yet.
  EXPECT_FALSE(named(bar, "矩形").checked);
  EXPECT_TRUE(named(bar, "红色").checked);
  EXPECT_TRUE(named(bar, "中").checked);
  EXPECT_FALSE(named(bar, "撤销").enabled);
  const barButton& undo = named(bar, "撤销");
  EXPECT_FALSE(barButtonAt(bar, {undo.rect.x + 2, undo.rect.y + 2})) << "a disabled button takes no press";
  const barButton& done = named(bar, "完成");
  // The result is an optional index into `bar.buttons`, not a button.
  const auto at = barButtonAt(bar, {done.rect.x + 2, done.rect.y + 2});
  ASSERT_TRUE(at);
  EXPECT_EQ(bar.buttons[*at].action, barAction::finish);
  EXPECT_FALSE(barButtonAt(bar, {bar.box.x + 1, bar.box.y + 1})) << "the bar's padding is no button";

  // The text tool: the widths become the text's sizes.
  e.chooseTool(annotate::tool::text);
  // Colours count from 0 in the bar's order, so 4 is 蓝色.
  e.chooseColour(4);
  bar = layoutEditorBar(e, monitor, monitor, 96, measurer);
  EXPECT_TRUE(named(bar, "文字").checked);
  EXPECT_TRUE(named(bar, "蓝色").checked);
  EXPECT_FALSE(named(bar, "红色").checked);
  EXPECT_TRUE(named(bar, "中号文字").checked);

  // Something drawn can be undone; undone, redone.
  e.chooseTool(annotate::tool::rectangle);
  // Each call takes the same spot twice, the second point being the first moved by the selection's
  // corner (100, 100). Releasing away from the press gives the rectangle a size of 50 by 40.
  e.press({10, 10}, {110, 110}, false);
  e.release({60, 50}, {160, 150}, false);
  bar = layoutEditorBar(e, monitor, monitor, 96, measurer);
  EXPECT_TRUE(named(bar, "撤销").enabled);
  EXPECT_FALSE(named(bar, "重做").enabled);
  (void)e.key('Z', true, false);
  bar = layoutEditorBar(e, monitor, monitor, 96, measurer);
  EXPECT_FALSE(named(bar, "撤销").enabled);
  EXPECT_TRUE(named(bar, "重做").enabled);
}

TEST(EditorBar, DrawsTheHoveredTipAndTheFocusRing) {
  testing::FakeMeasurer measurer;
  const Rect monitor{0, 0, 1280, 800};
  const editor e({100, 100, 600, 400}, monitor, 96);
  const editorBar bar = layoutEditorBar(e, monitor, monitor, 96, measurer);
  std::vector<DrawCommand> plain, marked;
  paintEditorBar(bar, std::nullopt, std::nullopt, 96, measurer, plain);
  // Button 0, 矩形, is hovered and button 26, 取消, has the focus; 完成 follows it as 27.
  paintEditorBar(bar, 0, 26, 96, measurer, marked);
  const auto texts = [](const std::vector<DrawCommand>& c) {
    std::vector<std::string> t;
    for (const DrawCommand& d : c)
      if (d.type == DrawCommand::Type::text) t.push_back(d.text);
    return t;
  };
  const auto plainTexts = texts(plain), markedTexts = texts(marked);
  EXPECT_EQ(std::count(plainTexts.begin(), plainTexts.end(), "矩形 (R)"), 0);
  // Finding the tip exactly once also ensures that the position check in the loop below really
  // runs.
  EXPECT_EQ(std::count(markedTexts.begin(), markedTexts.end(), "矩形 (R)"), 1);
  // The tip stands above the bar, which stands below the selection.
  for (const DrawCommand& d : marked) {
    if (d.type == DrawCommand::Type::text && d.text == "矩形 (R)") {
      EXPECT_LT(d.rect.bottom(), bar.box.y);
    }
  }
  const RectF& last = bar.buttons[26].rect;
  bool ring = false;
  // The ring is recognised as a stroked rectangle lying strictly within the focused button's left
  // and right edges, so an outline drawn on the edges themselves would not count.
  for (const DrawCommand& d : marked)
    ring |= d.type == DrawCommand::Type::strokeRect && d.rect.x > last.x && d.rect.right() < last.right();
  EXPECT_TRUE(ring) << "the focused button has its ring";
}

}  // namespace
}  // namespace scrollcap::ui
