#include "core/annotate/editor.h"

#include <gtest/gtest.h>

namespace scrollcap::annotate {
namespace {

using namespace editorKeys;

// A selection at (100, 100) of 400 × 300 on a 1920 × 1080 screen; the tests press at
// picture points, which are 100 pixels left and up of the screen's.
class EditorTest : public ::testing::Test {
 protected:
  editor e{{100, 100, 500, 400}, {0, 0, 1920, 1080}, 96};
  static Point onScreen(point p) { return {static_cast<int>(p.x) + 100, static_cast<int>(p.y) + 100}; }
  void dragFrom(point a, point b, bool shift = false) {
    e.press(a, onScreen(a), shift);
    e.drag({(a.x + b.x) / 2, (a.y + b.y) / 2}, onScreen({(a.x + b.x) / 2, (a.y + b.y) / 2}), shift);
    e.drag(b, onScreen(b), shift);
    e.release(b, onScreen(b), shift);
  }
  void click(point a) { dragFrom(a, a); }
  const mark& last() const { return e.marks().marks().back(); }
};

TEST_F(EditorTest, BeforeAnythingIsDrawnTheSelectionMovesAndResizes) {
  ASSERT_TRUE(e.adjusting());
  // Dragging inside moves it; a handle resizes it; neither leaves the monitor.
  e.press({50, 50}, {150, 150}, false);
  e.release({50, 50}, {180, 140}, false);
  EXPECT_EQ(e.selection(), (Rect{130, 90, 530, 390}));
  e.press({}, {530, 390}, false);  // the bottom right handle
  e.release({}, {700, 500}, false);
  EXPECT_EQ(e.selection(), (Rect{130, 90, 700, 500}));
  e.press({}, {400, 300}, false);
  e.release({}, {-600, -600}, false);
  EXPECT_EQ(e.selection(), (Rect{0, 0, 570, 410}));
  // The arrow keys: a pixel, Ctrl ten, Shift the far edge.
  e.key(right, false, false);
  e.key(down, true, false);
  e.key(right, false, true);
  EXPECT_EQ(e.selection(), (Rect{1, 10, 572, 420}));
  EXPECT_TRUE(e.marks().empty());
  // A tool in hand: a drag inside draws and the selection stays.
  e.key('R', false, false);
  EXPECT_FALSE(e.adjusting());
  dragFrom({10, 10}, {60, 40});
  EXPECT_EQ(e.selection(), (Rect{1, 10, 572, 420}));
  EXPECT_EQ(e.marks().marks().size(), 1u);
  e.key(left, false, false);  // moves the new mark, which is selected, not the selection
  EXPECT_EQ(e.selection(), (Rect{1, 10, 572, 420}));
  EXPECT_EQ(last().points.front(), (point{9, 10}));
}

TEST_F(EditorTest, ADragDrawsAClickDoesNotAndShiftSquares) {
  e.chooseTool(tool::rectangle);
  click({30, 30});
  EXPECT_TRUE(e.marks().empty()) << "a click draws no box";
  dragFrom({10, 10}, {70, 30}, true);
  ASSERT_EQ(e.marks().marks().size(), 1u);
  EXPECT_EQ(last().points, (std::vector<point>{{10, 10}, {70, 70}}));
  EXPECT_EQ(last().colour, markColours[0]);
  e.chooseTool(tool::pen);
  dragFrom({100, 100}, {140, 120});
  EXPECT_EQ(last().kind, tool::pen);
  EXPECT_EQ(last().points.size(), 3u) << "where the pointer went";
  EXPECT_FALSE(e.preview());
}

TEST_F(EditorTest, AMarkIsSelectedMovedAndResizedInOneStepEach) {
  e.chooseTool(tool::rectangle);
  dragFrom({10, 10}, {110, 60});
  e.chooseTool(tool::ellipse);  // the tool in hand does not matter over a mark
  // Pressing on its edge picks it up; the drag shows it moved, the release keeps it.
  e.press({10, 30}, onScreen({10, 30}), false);
  e.drag({30, 40}, onScreen({30, 40}), false);
  ASSERT_TRUE(e.preview());
  EXPECT_EQ(e.preview()->points.front(), (point{30, 20}));
  EXPECT_EQ(e.marks().marks()[0].points.front(), (point{10, 10})) << "not moved before the release";
  e.release({30, 40}, onScreen({30, 40}), false);
  EXPECT_EQ(e.marks().marks()[0].points.front(), (point{30, 20}));
  EXPECT_EQ(e.marks().selected(), 0u);
  // Its bottom right handle.
  dragFrom({130, 70}, {200, 120});
  EXPECT_EQ(e.marks().marks()[0].points.back(), (point{200, 120}));
  EXPECT_EQ(e.marks().marks().size(), 1u) << "nothing new was drawn";
  // A colour and a width for the selected mark.
  e.chooseColour(4);
  e.chooseWidth(2);
  EXPECT_EQ(e.marks().marks()[0].colour, markColours[4]);
  EXPECT_DOUBLE_EQ(e.marks().marks()[0].width, 8);
  // Each was one step: width, colour, resize, move, draw.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(e.key('Z', true, false) == editorOutcome::none);
  EXPECT_EQ(e.marks().marks()[0].points.front(), (point{10, 10}));
  e.key('Y', true, false);
  e.key('Z', true, true);
  EXPECT_EQ(e.marks().marks()[0].points, (std::vector<point>{{30, 20}, {200, 120}}));
  // Selecting by a click is no step.
  click({30, 50});
  e.key('Z', true, false);
  EXPECT_EQ(e.marks().marks()[0].points.back(), (point{130, 70}));
}

TEST_F(EditorTest, NumbersCountAndRenumberWhenOneIsDeleted) {
  e.key('N', false, false);
  click({20, 20});
  click({60, 20});
  click({100, 20});
  ASSERT_EQ(e.marks().marks().size(), 3u);
  EXPECT_EQ(e.marks().numberOf(2), 3);
  click({20, 20});  // selects the first
  e.key(del, false, false);
  ASSERT_EQ(e.marks().marks().size(), 2u);
  EXPECT_EQ(e.marks().numberOf(0), 1);
  EXPECT_EQ(e.marks().marks()[0].points[0], (point{60, 20}));
  e.key('Z', true, false);
  EXPECT_EQ(e.marks().numberOf(2), 3);
}

TEST_F(EditorTest, TextIsTypedInPlaceAndItsKeysAreNotTheEditors) {
  e.measureText = [](mark& m) { m.textWidth = 24.0 * m.text.size() / 3, m.textHeight = m.textSize * 1.2; };
  e.key('T', false, false);
  click({40, 50});
  ASSERT_TRUE(e.typing());
  e.type("标注测");
  e.type("x");
  e.key(backspace, false, false);
  e.type("试");
  EXPECT_EQ(e.key('R', false, false), editorOutcome::none) << "typed, not a tool";
  EXPECT_EQ(e.tools().current, tool::text);
  EXPECT_EQ(e.key(enter, false, false), editorOutcome::none) << "Enter ends the text, not the picture";
  ASSERT_EQ(e.marks().marks().size(), 1u);
  EXPECT_EQ(last().text, "标注测试");
  EXPECT_DOUBLE_EQ(last().textWidth, 96);
  EXPECT_TRUE(e.marks().hit({100, 60}, 2)) << "found by its measured box";
  // Esc while typing drops that text only.
  click({40, 150});
  e.type("丢掉");
  EXPECT_EQ(e.key(escape, false, false), editorOutcome::none);
  EXPECT_EQ(e.marks().marks().size(), 1u);
  // A click elsewhere keeps what was typed.
  click({40, 200});
  e.type("第二");
  click({300, 200});
  EXPECT_EQ(e.marks().marks().size(), 2u);
  EXPECT_EQ(e.key(enter, false, false), editorOutcome::none) << "the last click began a new text";
  EXPECT_EQ(e.key(enter, false, false), editorOutcome::finish);
}

TEST_F(EditorTest, WhatTheKeysAndClicksAskFor) {
  EXPECT_EQ(e.rightClick(), editorOutcome::repick) << "nothing to lose";
  e.chooseTool(tool::arrow);
  dragFrom({10, 10}, {90, 40});
  EXPECT_EQ(e.rightClick(), editorOutcome::none) << "a right click never throws marks away";
  EXPECT_EQ(e.marks().marks().size(), 1u);
  e.press({200, 200}, onScreen({200, 200}), false);
  e.drag({250, 260}, onScreen({250, 260}), false);
  EXPECT_EQ(e.rightClick(), editorOutcome::none);
  e.release({250, 260}, onScreen({250, 260}), false);
  EXPECT_EQ(e.marks().marks().size(), 1u) << "the right click dropped the half-drawn arrow";
  EXPECT_EQ(e.key('C', true, false), editorOutcome::copy);
  EXPECT_EQ(e.key('S', true, false), editorOutcome::save);
  EXPECT_EQ(e.key(escape, false, false), editorOutcome::cancel);
  EXPECT_EQ(e.key(enter, false, false), editorOutcome::finish);
  EXPECT_EQ(e.doubleClick({200, 150}), editorOutcome::finish);
  EXPECT_EQ(e.doubleClick({450, 150}), editorOutcome::none) << "outside the selection";
}

}  // namespace
}  // namespace scrollcap::annotate
