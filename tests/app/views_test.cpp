// The panel and the settings window as built from the application state, queried through
// the toolkit's element tree and driven with toolkit events.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <set>

#include "../core/temp_dir.h"
#include "app/app_state.h"
#include "core/fs/path.h"
#include "app/desktop_theme.h"
#include "app_fixture.h"
#include "fake_capture.h"
#include "fake_shell.h"
#include "ui/accessible.h"
#include "ui/fake_measurer.h"

namespace scrollcap::app {
namespace {

using testing::FakeShell;

// Depth-first, parent before children, so the first match in tree order wins when a text occurs
// twice. Text is compared for buttons, texts and fields only, which means the content of a text
// input is not found this way. The result points into the tree passed in and is null when nothing
// matches.
const ui::Element* find(const ui::Element& e, std::string_view text) {
  if ((e.kind == ui::Kind::button || e.kind == ui::Kind::text || e.kind == ui::Kind::field) && e.text == text)
    return &e;
  // Elements without an accessible name are left out before comparing, otherwise a search for an
  // empty text would stop at the first unnamed container.
  if (!e.style.accessibleName.empty() && e.style.accessibleName == text) return &e;
  for (const ui::Element& c : e.children)
    if (const ui::Element* f = find(c, text)) return f;
  return nullptr;
}

// Appends in tree order and does not clear the vector first, so a test that counts twice with the
// same vector has to empty it in between.
void collect(const ui::Element& e, ui::Kind kind, std::vector<const ui::Element*>& out) {
  if (e.kind == kind) out.push_back(&e);
  for (const ui::Element& c : e.children) collect(c, kind, out);
}

// Each test gets its own application on a fake shell and a fake screen. Member order matters: app
// takes shell and screen in its constructor, so they are declared before it, and window comes last
// so that it is destroyed before the measurer and the application behind its view.
class ViewsTest : public scrollcap::testing::TempDirTest {
 protected:
  // The base class runs first because path() hands out names inside its temporary directory. The
  // shell's folders are filled in before ready(), which is when the application starts up and its
  // windows become available to open().
  void SetUp() override {
    TempDirTest::SetUp();
    shell.downloads = "C:\\users\\me\\Downloads";
    shell.configDir = path("config");
    shots = path("shots");
    app.subscribe();
    app.ready();
  }
  // The window's own view, in the toolkit, at its size.
  ui::Window& open(std::size_t index) {
    // Takes the view and the size the application gave the shell for this window, so the tests lay
    // out what the real shell would show. Assigning the new Window destroys the previous one, and
    // with it every element reference taken from its tree.
    const WindowOptions& o = shell.window(index).options;
    window = std::make_unique<ui::Window>(o.view, measurer);
    window->resize({static_cast<float>(o.width), static_cast<float>(o.height)});
    return *window;
  }
  ui::Window& panel() { return open(0); }
  ui::Window& settingsWindow() { return open(1); }
  // Builds before searching, so a change made to the application since the last frame is seen.
  // Null is a normal answer here and is how tests assert that something is not shown.
  const ui::Element* element(std::string_view text) {
    window->build();
    return find(window->root(), text);
  }
  // For elements the test cannot go on without: the exception ends the test with the missing text
  // in its message, where a null reference would crash the whole run.
  const ui::Element& need(std::string_view text) {
    const ui::Element* e = element(text);
    if (!e) throw std::runtime_error("no element " + std::string(text));
    return *e;
  }
  // Goes through the toolkit's own pointer handling, down and up at the centre of the element's
  // rectangle, so what is hit depends on layout and on the disabled state. A button at x 10 with
  // width 80 is pressed at x 50.
  void click(std::string_view text) {
    const ui::RectF r = need(text).rect;
    const ui::PointF p{r.x + r.width / 2, r.y + r.height / 2};
    window->handle({.kind = ui::EventKind::pointerDown, .position = p});
    window->handle({.kind = ui::EventKind::pointerUp, .position = p});
  }
  // A control by its accessible name (a setting card, named too, is not a control).
  const ui::Element& control(std::string_view name) {
    window->build();
    // A std::function rather than a plain lambda, because the search has to call itself by name on
    // the children.
    std::function<const ui::Element*(const ui::Element&)> search = [&](const ui::Element& e) -> const ui::Element* {
      if (e.style.accessibleName == name && e.style.role != ui::Role::group) return &e;
      for (const ui::Element& c : e.children)
        if (const ui::Element* f = search(c)) return f;
      return nullptr;
    };
    const ui::Element* e = search(window->root());
    if (!e) throw std::runtime_error("no control " + std::string(name));
    return *e;
  }
  // The index is zero-based in the order the options are shown. A segmented control is one element
  // with a rectangle per option, so the click must land in the middle of the segment and not of
  // the control.
  void pickSegment(std::string_view name, int index) {
    const ui::RectF r = control(name).segments.at(index);
    const ui::PointF p{r.x + r.width / 2, r.y + r.height / 2};
    window->handle({.kind = ui::EventKind::pointerDown, .position = p});
    window->handle({.kind = ui::EventKind::pointerUp, .position = p});
  }
  // Sends the key-down alone, to whatever the window has focused. Modifiers are a bit mask, as in
  // modCtrl | modAlt, and default to none.
  void press(unsigned key, unsigned modifiers = 0) {
    window->handle({.kind = ui::EventKind::keyDown, .key = key, .modifiers = modifiers});
  }
  std::vector<std::string> buttonLabels(const ui::Element& within) {
    std::vector<const ui::Element*> buttons;
    collect(within, ui::Kind::button, buttons);
    std::vector<std::string> out;
    for (const ui::Element* b : buttons) out.push_back(b->text);
    return out;
  }

  FakeShell shell;
  testing::FakeCapture screen;
  appState app{shell, screen};
  std::string shots;  // a save directory of this machine
  ui::testing::FakeMeasurer measurer;
  std::unique_ptr<ui::Window> window;
};

TEST_F(ViewsTest, PanelActionButtonsFollowTheCaptureState) {
  using testing::runPhase;
  // The flags say which buttons are enabled. During a capture at most one stays on, the one that
  // ends it, and its label changes to say so; while selecting, grabbing or saving there is nothing
  // to stop and all three are off.
  struct Case {
    const char* label;
    captureMode mode;
    runPhase phase;
    std::string scrollLabel, videoLabel;
    bool shotOn, scrollOn, videoOn;
  };
  // clang-format off
  const Case cases[] = {
      {"idle", stillCapture, runPhase::idle, "长截图", "录屏", true, true, true},
      {"taking a screenshot", stillCapture, runPhase::grabbing, "长截图", "录屏", false, false, false},
      {"scrollcap selecting", longCapture, runPhase::overlay, "长截图", "录屏", false, false, false},
      {"scrollcap running", longCapture, runPhase::scrolling, "结束长截图", "录屏", false, true, false},
      {"selecting a recording", videoCapture, runPhase::overlay, "长截图", "录屏", false, false, false},
      {"recording", videoCapture, runPhase::recording, "长截图", "停止录屏", false, false, true},
      {"saving the recording", videoCapture, runPhase::saving, "长截图", "保存中…", false, false, false},
  };
  // clang-format on
  for (const Case& c : cases)
    testing::duringPhase(app, shell, screen, c.mode, c.phase, [&] {
      panel();
      // The action row is recognised by its shape, a row whose first child is the primary button,
      // which tells it from the other rows of the panel.
      const ui::Element& row = *std::find_if(
          window->root().children[0].children.begin(), window->root().children[0].children.end(),
          [](const ui::Element& e) { return e.kind == ui::Kind::row && !e.children.empty() && e.children[0].primary; });
      // Guards the indexing below. A fatal assertion returns only from this lambda, so the
      // remaining cases still run, and the label tells which one failed.
      ASSERT_EQ(row.children.size(), 3u) << c.label;
      EXPECT_EQ(row.children[0].text, "截图") << c.label;
      EXPECT_EQ(row.children[1].text, c.scrollLabel) << c.label;
      EXPECT_EQ(row.children[2].text, c.videoLabel) << c.label;
      EXPECT_EQ(!row.children[0].style.disabled, c.shotOn) << c.label;
      EXPECT_EQ(!row.children[1].style.disabled, c.scrollOn) << c.label;
      EXPECT_EQ(!row.children[2].style.disabled, c.videoOn) << c.label;
      for (const ui::Element& b : row.children) EXPECT_FLOAT_EQ(b.rect.height, 42) << c.label;
      // First and last button having the same width shows that the row is shared out evenly and
      // not sized by label, although the labels differ in length from phase to phase.
      EXPECT_FLOAT_EQ(row.children[0].rect.width, row.children[2].rect.width) << c.label;
      EXPECT_EQ(row.children[2].style.tooltip, "开始 / 停止录屏 · Ctrl+Alt+R") << c.label;
    });
}

TEST_F(ViewsTest, PanelSummaryShowsTheSavedSettingsNotTheDraft) {
  // In each row the draft differs from the saved values in both fields, so a panel reading the
  // draft would give another line. In the first row it would say 按窗口 and 仅保存 instead of 拖拽框选 and
  // 保存并复制.
  struct Case {
    selectionStyle selection, draftSelection;
    outputChoice output, draftOutput;
    std::string expected;
  };
  // The panel shows the saved settings, not the settings window's draft.
  // clang-format off
  const Case cases[] = {
      {regionMode, windowMode, saveAndCopy, saveOnly, "拖拽框选  ·  保存并复制  ·  Ctrl+Alt+L"},
      {windowMode, regionMode, copyOnly, saveAndCopy, "按窗口  ·  仅复制  ·  Ctrl+Alt+L"},
      {windowMode, regionMode, saveOnly, copyOnly, "按窗口  ·  仅保存  ·  Ctrl+Alt+L"},
  };
  // clang-format on
  for (const Case& c : cases) {
    testing::saveInSettingsWindow(app, [&](settings& s) {
      s.Directory = shots;  // the downloads folder here is a Windows path
      s.Selection = c.selection;
      s.Output = c.output;
    });
    // Written after the save, so that saved settings and draft disagree at the moment the panel is
    // built.
    app.edit().draft.Selection = c.draftSelection;
    app.edit().draft.Output = c.draftOutput;
    panel();
    const ui::Element* summary = element(c.expected);
    ASSERT_NE(summary, nullptr) << c.expected;
    EXPECT_FLOAT_EQ(summary->font.size, 12);
    EXPECT_EQ(summary->style.color, ui::colour("#475569"));
  }
}

// Compares two panels, one from the fixture without a shortcut problem and one from a second
// application whose shortcut is taken, and expects them to differ by exactly one text.
TEST_F(ViewsTest, PanelWarningLineOnlyWithAShortcutStatus) {
  ASSERT_EQ(app.settingsState().shortcutWarning(), "");
  panel();
  std::vector<const ui::Element*> texts;
  collect(window->root(), ui::Kind::text, texts);
  const std::size_t without = texts.size();
  FakeShell held;  // another program holds the screenshot's combination
  // Has to be set before ready(), because the combinations are registered at start-up and the
  // warning comes from that attempt.
  held.heldElsewhere = {"Ctrl+Alt+L"};
  testing::FakeCapture heldScreen;
  appState heldApp(held, heldScreen);
  heldApp.ready();
  ASSERT_EQ(heldApp.settingsState().shortcutWarning(), "快捷键不可用：Ctrl+Alt+L。请在设置中修改。");
  // Built by hand because open() looks only at the fixture's shell, while this view belongs to the
  // second application.
  window = std::make_unique<ui::Window>(held.window(0).options.view, measurer);
  window->resize({368, 326});
  const ui::Element& warning = need(heldApp.settingsState().shortcutWarning());
  EXPECT_EQ(warning.style.color, ui::colour("#92400e"));
  EXPECT_TRUE(warning.style.wrap);
  // Copied out as a number: the need() call further down builds the window again, so the reference
  // to the warning should not be relied on after it.
  const float warningBottom = warning.rect.bottom();
  texts.clear();
  collect(window->root(), ui::Kind::text, texts);
  EXPECT_EQ(texts.size(), without + 1);
  // Above the spacer: the status line stays at the bottom.
  EXPECT_LT(warningBottom, need(heldApp.trayState().status()).rect.y);
}

TEST_F(ViewsTest, PanelStatusIsCutToTwoLinesAndTheFileButtonWaitsForAFile) {
  app.setStatus(
      "已保存并复制 "
      "C:\\users\\me\\Downloads\\screenshot-20261215-101010.png，另有很长很长的说明文字继续写下去直到放不下为止");
  panel();
  const ui::Element& status = need(app.trayState().status());
  // The text is far too long for two lines at the panel's width, so the second line must end in an
  // ellipsis. The assertion also protects the access to lines[1].
  ASSERT_EQ(status.lines.size(), 2u);
  EXPECT_TRUE(status.lines[1].text.ends_with("…"));
  EXPECT_FLOAT_EQ(status.font.size, 13);

  EXPECT_TRUE(need("定位上次文件").style.disabled);
  click("定位上次文件");
  // Opening folders is queued by the click and happens when the tasks run. Without this call the
  // empty list below would prove nothing, since the request could still be waiting.
  shell.runTasks();
  EXPECT_TRUE(shell.revealed.empty());
  app.showResult({.path = "C:\\users\\me\\Downloads\\screenshot-1.png"});  // a capture saved it
  EXPECT_FALSE(need("定位上次文件").style.disabled);
  click("定位上次文件");
  shell.runTasks();
  EXPECT_EQ(shell.revealed, (std::vector<std::string>{app.captureState().lastFile()}));
}

TEST_F(ViewsTest, PanelButtonsCallTheApplicationAndEscHidesIt) {
  app.showPanel();
  panel();
  // Escape counts only without modifiers: with Shift held the panel stays, and the plain key right
  // after it hides it.
  press(ui::keys::escape, modShift);
  EXPECT_TRUE(shell.window(0).visible);
  press(ui::keys::escape);
  EXPECT_FALSE(shell.window(0).visible);

  click("退出");
  EXPECT_EQ(shell.quitRequests, 1);
  click("设置");
  EXPECT_TRUE(shell.window(1).visible);
  click("保存目录");
  shell.runTasks();
  EXPECT_EQ(shell.opened.size(), 1u);
  click("截图");
  // The click has already started the capture when it returns, so the busy flag and the mode can
  // be read without running tasks.
  EXPECT_TRUE(app.captureState().busy());
  EXPECT_EQ(app.captureState().mode(), stillCapture);
  // Busy: the screenshot button is disabled and a click does nothing more.
  EXPECT_TRUE(need("截图").style.disabled);
}

TEST_F(ViewsTest, SettingsFooterStatusTextAndColour) {
  using act = std::function<void(appState&)>;
  // The rows cover which message wins in the footer: the result of the last save goes before the
  // start-up warning, and the neutral hint appears only when there is neither.
  struct Case {
    const char* label;
    bool shortcutHeld;  // start-up could not register the screenshot's combination
    act inWindow;       // what the user did in the settings window
    std::string text;   // the footer's text; empty: the note's own
    const char* colour;
  };
  const act nothing = [](appState&) {};
  // Saves the configuration unchanged, which is still a successful save and gives the green
  // message.
  const act saveIt = [](appState& a) {
    a.edit().draft = a.settingsState().config();
    a.applySettings();
  };
  // clang-format off
  const Case cases[] = {
      {"saved", false, saveIt, "设置已保存", "#047857"},
      {"the file could not be written", false, [](appState& a) {
         // A directory where the settings file should be: it cannot be replaced.
         std::filesystem::create_directories(fsPath(a.settingsState().configPath()));
         a.edit().draft = a.settingsState().config();
         a.edit().draft.Scroll = manualDown;
         a.applySettings();
       }, "", "#b91c1c"},
      {"the start-up warning", true, nothing, "快捷键不可用：Ctrl+Alt+L。请在设置中修改。", "#b91c1c"},
      {"a refused save over the warning", true, [](appState& a) {
         a.edit().draft = a.settingsState().config();
         // A relative path, which the settings refuse. The refusal has to replace the shortcut
         // warning that this case starts with.
         a.edit().draft.Directory = "shots";
         a.applySettings();
       }, "请选择有效的绝对目录", "#b91c1c"},
      {"nothing to say", false, nothing, "更改后点击保存设置", "#475569"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh shell and application per case, because the warning and the note live in the
    // application and would carry over to the next row.
    FakeShell sh;
    if (c.shortcutHeld) sh.heldElsewhere = {"Ctrl+Alt+L"};
    // The label makes the directory unique, so the folder that blocks the settings file in one
    // case cannot disturb the others.
    sh.configDir = path(std::string("footer-") + c.label);
    testing::FakeCapture fake;
    appState a(sh, fake);
    a.ready();
    c.inWindow(a);
    // The wording of a failed write depends on the system, so that row leaves its text empty and
    // takes the note as it is; only the fixed beginning is checked.
    const std::string text = c.text.empty() ? a.settingsState().note().text : c.text;
    if (c.text.empty()) {
      EXPECT_TRUE(text.starts_with("无法保存设置：")) << text;
    }
    window = std::make_unique<ui::Window>(sh.window(1).options.view, measurer);
    window->resize({800, 610});
    const ui::Element* status = element(text);
    ASSERT_NE(status, nullptr) << text;
    EXPECT_EQ(status->style.color, ui::colour(c.colour)) << text;
    EXPECT_EQ(status->style.maxLines, 2);
    EXPECT_FLOAT_EQ(status->font.size, 12);
  }
}

TEST_F(ViewsTest, SettingsFooterButtonsWithAndWithoutATray) {
  settingsWindow();
  const ui::Element* save = element("保存设置");
  ASSERT_NE(save, nullptr);
  EXPECT_TRUE(save->primary);
  EXPECT_EQ(element("试截一下"), nullptr);
  // With a tray icon the application stays reachable after the window closes, so closing must not
  // ask the shell to quit.
  click("关闭");
  EXPECT_EQ(shell.quitRequests, 0);

  // No tray: the window is the only way in, so it offers a capture and closing quits.
  FakeShell trayless;
  // Set before ready(), since the application finds out at start-up that it has no tray and
  // arranges the settings window accordingly.
  trayless.trayFails = true;
  testing::FakeCapture screen2;
  appState alone(trayless, screen2);
  alone.subscribe();
  alone.ready();
  const WindowOptions& o = trayless.window(1).options;
  window = std::make_unique<ui::Window>(o.view, measurer);
  window->resize({800, 610});
  EXPECT_NE(element("试截一下"), nullptr);
  EXPECT_NE(element("录屏"), nullptr);
  EXPECT_EQ(need("录屏").style.tooltip, "");
  click("关闭");
  EXPECT_EQ(trayless.quitRequests, 1);
}

TEST_F(ViewsTest, OutputChoiceShowsTheCopyOnlyNoteAndEditsOnlyTheDraft) {
  app.showSettings();
  settingsWindow();
  const std::string note = "当前默认仅复制，只有选择保存时才会使用此目录。";
  EXPECT_EQ(element(note), nullptr);
  // The options are 仅保存, 仅复制 and 保存并复制, so index 1 picks copy only. The draft changes at once
  // while the saved choice stays, and the note about the unused directory follows the draft.
  pickSegment("截图完成后", 1);
  EXPECT_EQ(app.edit().draft.Output, copyOnly);
  EXPECT_EQ(app.settingsState().config().Output, saveOnly);
  EXPECT_NE(element(note), nullptr);
  pickSegment("截图完成后", 2);
  EXPECT_EQ(app.edit().draft.Output, saveAndCopy);
  EXPECT_EQ(element(note), nullptr);
  pickSegment("默认选区", 1);
  EXPECT_EQ(app.edit().draft.Selection, regionMode);
  EXPECT_EQ(app.settingsState().config().Selection, windowMode);
}

TEST_F(ViewsTest, DownloadsButtonFillsTheDirectoryFieldWithoutSaving) {
  // Saves another directory first. The saved value then differs from the downloads folder, so the
  // checks below can tell whether the button wrote to the draft alone.
  testing::saveInSettingsWindow(app, [&](settings& s) { s.Directory = shots; });
  app.showSettings();
  settingsWindow();
  click("用下载目录");
  EXPECT_EQ(app.edit().draft.Directory, "C:\\users\\me\\Downloads");
  EXPECT_EQ(app.settingsState().config().Directory, shots);
  std::vector<const ui::Element*> inputs;
  collect(window->root(), ui::Kind::textInput, inputs);
  // The directory is the only text input in this section, so the one found must be it, and it
  // shows the new draft value.
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0]->text, "C:\\users\\me\\Downloads");
}

TEST_F(ViewsTest, FrameRateControlWritesTheRateOfThePickedOption) {
  app.showSettingsTab(2);
  app.edit().draft.VideoFPS = 30;
  settingsWindow();
  const ui::Element& rates = control("录屏帧率");
  EXPECT_EQ(rates.options, (std::vector<std::string>{"10 FPS", "15 FPS", "30 FPS", "60 FPS"}));
  EXPECT_EQ(rates.selected, 2);
  // A copy of the whole draft, compared below after changing one field in it: the control may
  // write the frame rate and nothing else.
  const settings before = app.edit().draft;
  pickSegment("录屏帧率", 3);
  EXPECT_EQ(app.edit().draft.VideoFPS, 60);
  settings expected = before;
  expected.VideoFPS = 60;
  EXPECT_EQ(app.edit().draft, expected);
  EXPECT_EQ(app.settingsState().config().VideoFPS, defaultRecordingFPS);

  // A rate that matches no option shows the first and stays until the user picks.
  app.edit().draft.VideoFPS = 24;
  EXPECT_EQ(control("录屏帧率").selected, 0);
  // Building once more shows that drawing does not write the displayed option back: 24 survives
  // although 10 FPS is highlighted.
  window->build();
  EXPECT_EQ(app.edit().draft.VideoFPS, 24);
  // Picks the option that already looks selected. It must still be written, otherwise a user with
  // an unlisted rate could not choose the first one.
  pickSegment("录屏帧率", 0);
  EXPECT_EQ(app.edit().draft.VideoFPS, 10);
}

TEST_F(ViewsTest, TabsShowTheirSectionAndATabClickEndsAShortcutRecording) {
  app.showSettings();
  settingsWindow();
  EXPECT_NE(element("当前板块：截图与保存"), nullptr);
  EXPECT_NE(element("普通截图和长截图共用选区方式与输出偏好。"), nullptr);
  click("快捷键与滚动");
  EXPECT_EQ(app.settingsState().tab(), 1);
  // The selected tab is found by its accessible name, which carries the prefix for the current
  // section; the other tabs are found by their plain text.
  const ui::Element& selected = need("当前板块：快捷键与滚动");
  EXPECT_EQ(selected.style.background, ui::colour("#ffffff"));
  EXPECT_EQ(selected.style.color, ui::colour("#047857"));
  EXPECT_EQ(selected.style.weight, 600);
  const ui::Element& other = need("录屏");
  EXPECT_EQ(other.style.background, ui::colour("#f1f5f9"));
  EXPECT_FLOAT_EQ(other.style.borderWidth, 0);

  const settings before = app.edit().draft;
  click("Ctrl  +  Alt  +  S");
  EXPECT_EQ(app.settingsState().recording(), recordScrollcapShortcut);
  // While a shortcut is being recorded the global combinations are released, so pressing one of
  // them reaches the settings window and does not start a capture.
  EXPECT_TRUE(shell.registered().empty());
  click("截图与保存");
  EXPECT_EQ(app.settingsState().recording(), 0);
  EXPECT_EQ(app.settingsState().tab(), 0);
  EXPECT_EQ(app.edit().draft, before);
  // Leaving the section ends the recording without touching the draft, and all four combinations
  // are registered again.
  EXPECT_EQ(shell.registered().size(), 4u);
}

TEST_F(ViewsTest, ShortcutControlRecordsThroughTheToolkit) {
  app.showSettingsTab(1);
  app.showSettings();
  settingsWindow();
  EXPECT_NE(element("普通截图：Ctrl+Alt+L，点击修改"), nullptr);
  // The same button as above, now found by its visible text, which has two spaces on each side of
  // the plus signs. Its accessible name uses the compact form with the purpose in front.
  EXPECT_FLOAT_EQ(need("Ctrl  +  Alt  +  L").rect.height, 42);
  // The three controls share the row.
  EXPECT_FLOAT_EQ(need("普通截图").rect.width, need("开始 / 停止录屏").rect.width);

  click("Ctrl  +  Alt  +  S");
  const ui::Element* recording = element("按下组合键 · Esc 取消");
  ASSERT_NE(recording, nullptr);
  EXPECT_TRUE(recording->focused);
  EXPECT_TRUE(app.edit().shortcutFocus);
  press(ui::keys::control, modCtrl);  // a modifier alone: still waiting
  // A refused key leaves a note but keeps the recording open, which is why the next attempts need
  // no new click. Only an accepted key ends it and clears the note.
  press(0xBC, modCtrl | modAlt);      // comma: not a usable key
  EXPECT_EQ(app.settingsState().note().text, "请按 Ctrl、Alt、Shift 或 Win，再按一个字母、数字或功能键");
  press('L', modCtrl | modAlt);  // the screenshot's combination
  EXPECT_EQ(app.settingsState().note().text, "这个组合键已用于另一项操作，请换一个");
  press(0x74, modCtrl | modAlt);  // F5
  EXPECT_EQ(app.edit().draft.ScrollcapKey, "Ctrl+Alt+F5");
  EXPECT_EQ(app.settingsState().recording(), 0);
  EXPECT_EQ(app.settingsState().note().text, "");
  EXPECT_NE(element("Ctrl  +  Alt  +  F5"), nullptr);

  // Esc cancels; Shift+Tab cancels and moves the focus backwards.
  click("Ctrl  +  Alt  +  R");
  press(ui::keys::escape);
  EXPECT_EQ(app.settingsState().recording(), 0);
  EXPECT_EQ(app.edit().draft.VideoKey, "Ctrl+Alt+R");
  click("Ctrl  +  Alt  +  R");
  press(ui::keys::tab, modShift);
  EXPECT_EQ(app.settingsState().recording(), 0);
  ASSERT_NE(window->focused(), nullptr);
  // The scrolling capture's button comes just before the recording's, so moving backwards from the
  // latter lands there. It now reads F5 because the earlier part of this test changed it.
  EXPECT_EQ(window->focused()->text, "Ctrl  +  Alt  +  F5");
  EXPECT_FALSE(app.edit().shortcutFocus);
  // A click on the recording button cancels it as well.
  click("Ctrl  +  Alt  +  L");
  click("按下组合键 · Esc 取消");
  EXPECT_EQ(app.settingsState().recording(), 0);
}

TEST_F(ViewsTest, EmptyVideoShortcutReadsClickToSet) {
  app.showSettingsTab(1);
  // Without a combination the button shows a prompt instead of key names, while its accessible
  // name keeps the usual sentence with the place of the combination left blank.
  app.edit().draft.VideoKey = "";
  settingsWindow();
  EXPECT_NE(element("点击设置"), nullptr);
  EXPECT_NE(element("开始 / 停止录屏：，点击修改"), nullptr);
}

TEST_F(ViewsTest, FolderDialogResultGoesToTheDraftOrTheFooter) {
  app.showSettings();
  app.edit().draft.Directory = "D:\\shots";
  settingsWindow();
  struct Case {
    const char* label;
    // Three outcomes in one type: a value without a path is a cancelled dialog, a value with a
    // path is a choice, and an error means that the dialog could not be shown. The rows share one
    // draft and depend on their order, so the failed case expects the directory chosen before it.
    Result<std::optional<std::string>> answer;
    std::string directory, status;
  };
  // clang-format off
  const Case cases[] = {
      {"cancelled", std::optional<std::string>(), "D:\\shots", ""},
      {"chosen", std::optional<std::string>("E:\\pictures"), "E:\\pictures", ""},
      {"failed", fail("显示对话框失败（0x80004005）"), "E:\\pictures", "无法打开目录选择器：显示对话框失败（0x80004005）"},
  };
  // clang-format on
  for (const Case& c : cases) {
    shell.folderAnswer = c.answer;
    const int redraws = shell.window(1).redraws;
    const std::string before = app.edit().draft.Directory;
    // The click only queues the dialog. The draft is compared before and after the tasks run, to
    // show that the view handler does not wait for the answer.
    click("选择文件夹");
    EXPECT_EQ(app.edit().draft.Directory, before) << c.label << ": nothing changes before the dialog returns";
    shell.runTasks();
    EXPECT_EQ(app.edit().draft.Directory, c.directory) << c.label;
    EXPECT_EQ(app.settingsState().note().text, c.status) << c.label;
    EXPECT_GT(shell.window(1).redraws, redraws) << c.label;
    ASSERT_FALSE(shell.folderDialogs.empty());
    EXPECT_EQ(shell.folderDialogs.back().title, "选择保存目录");
    EXPECT_EQ(shell.folderDialogs.back().owner, &shell.window(1));
  }
  // Each dialog starts in the draft's directory at that time: the first in the original one, the
  // third in the folder chosen by the second.
  EXPECT_EQ(shell.folderDialogs[0].start, "D:\\shots");
  EXPECT_EQ(shell.folderDialogs[2].start, "E:\\pictures");
  EXPECT_EQ(app.settingsState().config().Directory, shell.downloads);
}

// What a screen reader is told: one line per node, indented by depth, "role name" and the
// states that are set.
std::vector<std::string> readerLines(const std::vector<ui::AccessibleNode>& nodes) {
  // Indexed by the numeric value of the node's role, so the order must match the enumeration and a
  // new role needs its name here.
  static constexpr const char* roles[] = {"window", "button", "tab list",   "tab",
                                          "group",  "radio",  "text field", "text"};
  std::vector<std::string> out;
  // The nodes are a flat list and children are indices into it, with the window at index 0. A
  // checked radio at depth 2 becomes four spaces, then "radio 按窗口 [checked]".
  std::function<void(int, int)> walk = [&](int i, int depth) {
    const ui::AccessibleNode& n = nodes[static_cast<std::size_t>(i)];
    std::string line =
        std::string(static_cast<std::size_t>(depth) * 2, ' ') + roles[static_cast<int>(n.role)] + " " + n.name;
    if (!n.value.empty()) line += " = " + n.value;
    if (n.disabled) line += " [disabled]";
    if (n.checked) line += " [checked]";
    if (n.selected) line += " [selected]";
    if (n.focused) line += " [focused]";
    if (n.offscreen) line += " [offscreen]";
    out.push_back(line);
    for (int c : n.children) walk(c, depth + 1);
  };
  walk(0, 0);
  return out;
}

// Each line ends with a newline, the last one too, so the expected texts end with one as well. As
// a single string, a mismatch is printed by the test framework as a line-by-line difference.
std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST_F(ViewsTest, PanelAsAScreenReaderReadsIt) {
  // A running long capture shows both button states in one reading: the stop button is active,
  // while the screenshot and recording buttons are disabled.
  testing::duringPhase(app, shell, screen, longCapture, testing::runPhase::scrolling, [&] {
    panel();
    window->build();
    EXPECT_EQ(joined(readerLines(ui::accessibleNodes(window->root(), "Scrollcap"))),
              "window Scrollcap\n"
              "  text Scrollcap\n"
              "  text Tavrin · 本机工具\n"
              "  button 设置\n"
              "  button 截图 [disabled]\n"
              "  button 结束长截图\n"
              "  button 录屏 [disabled]\n"
              "  text 按窗口  ·  仅保存  ·  Ctrl+Alt+L\n"
              "  text 长截图 · 已采集 1 帧 · Ctrl+Alt+S 停止\n"
              "  button 保存目录\n"
              "  button 定位上次文件 [disabled]\n"
              "  button 贴图\n"
              "  button 退出\n");
    const auto nodes = ui::accessibleNodes(window->root(), "Scrollcap");
    const auto video = std::find_if(nodes.begin(), nodes.end(), [](auto& n) { return n.name == "录屏"; });
    // The tooltip is passed on as the description and stays there for a disabled button, which
    // loses only its default action.
    EXPECT_EQ(video->description, "开始 / 停止录屏 · Ctrl+Alt+R");
    EXPECT_EQ(video->defaultAction, "");  // disabled: nothing to do
    const auto pin = std::find_if(nodes.begin(), nodes.end(), [](auto& n) { return n.name == "贴图"; });
    EXPECT_EQ(pin->description, "贴出剪贴板中的图片 · Ctrl+Alt+P");
    const auto stop = std::find_if(nodes.begin(), nodes.end(), [](auto& n) { return n.name == "结束长截图"; });
    EXPECT_EQ(stop->defaultAction, "按下");
  });

  // The default action is the click: it reaches the application as a click does.
  panel();
  window->build();
  // The return value tells whether the action was carried out, so a disabled button can be told
  // from one that was pressed.
  EXPECT_TRUE(window->invoke(need("设置").id));
  EXPECT_TRUE(app.trayState().settingsVisible());
  EXPECT_FALSE(window->invoke(need("定位上次文件").id)) << "a disabled button does nothing";
}

TEST_F(ViewsTest, SettingsAsAScreenReaderReadsThemAndTheirActionsEdit) {
  app.showSettings();
  settingsWindow();
  app.edit().draft.Directory = "D:\\shots";
  window->build();
  const std::vector<std::string> lines = readerLines(ui::accessibleNodes(window->root(), "Scrollcap · 设置"));
  // The first 22 lines, from the window down to the last output option, are compared exactly; from
  // the rest only the directory field and the footer buttons are looked up.
  const std::vector<std::string> head(lines.begin(), lines.begin() + 22);
  EXPECT_EQ(joined(head),
            "window Scrollcap · 设置\n"
            "  text Scrollcap\n"
            "  text Tavrin · 本机工具\n"
            "  tab list \n"
            "    tab 当前板块：截图与保存 [selected]\n"
            "    tab 快捷键与滚动\n"
            "    tab 录屏\n"
            "  text 截图与保存\n"
            "  text 普通截图和长截图共用选区方式与输出偏好。\n"
            "  group 默认选区\n"
            "    text 默认选区\n"
            "    text 按窗口时，移动鼠标高亮目标窗口；需要局部画面时用拖拽框选。\n"
            "    group 默认选区\n"
            "      radio 按窗口 [checked]\n"
            "      radio 拖拽框选\n"
            "  group 截图完成后\n"
            "    text 截图完成后\n"
            "    text 仅复制不会留下文件；仅保存不会改动剪贴板。\n"
            "    group 截图完成后\n"
            "      radio 仅保存 [checked]\n"
            "      radio 仅复制\n"
            "      radio 保存并复制\n");
  const std::string all = joined(lines);
  EXPECT_NE(all.find("    text field 保存目录 = D:\\shots"), std::string::npos) << all;
  EXPECT_NE(all.find("  button 关闭\n  button 保存设置\n"), std::string::npos) << all;

  // Choosing an option through the reader edits the draft as a click on it does.
  auto nodes = ui::accessibleNodes(window->root(), "");
  // Reads nodes by reference, so after the list is refreshed below it searches the new frame, and
  // it returns a copy that outlives that refresh.
  auto option = [&](std::string_view name) {
    return *std::find_if(nodes.begin(), nodes.end(), [&](auto& n) { return n.name == name; });
  };
  const ui::AccessibleNode copy = option("仅复制");
  EXPECT_EQ(copy.defaultAction, "选中");
  // The radios of one control share an element, so the option number is needed as well to say
  // which of them is meant. A tab is an element of its own and goes without it.
  EXPECT_TRUE(window->invoke(copy.element, copy.option));
  EXPECT_EQ(app.edit().draft.Output, copyOnly);
  EXPECT_EQ(app.settingsState().config().Output, saveOnly) << "only the draft changes";
  nodes = ui::accessibleNodes(window->root(), "");
  EXPECT_TRUE(option("仅复制").checked);
  EXPECT_EQ(option("仅复制").key, copy.key) << "the same control keeps its key from frame to frame";
  const ui::AccessibleNode tab = option("录屏");
  EXPECT_EQ(tab.defaultAction, "切换");
  EXPECT_TRUE(window->invoke(tab.element));
  EXPECT_EQ(app.settingsState().tab(), 2);
}

// Everything a reader can act on is reached with Tab, and a control the keyboard reaches
// below the fold is scrolled into view.
TEST_F(ViewsTest, TabReachesEveryControlAndScrollsItIntoView) {
  app.showSettings();
  settingsWindow();
  window->resize({710, 420});
  auto nodes = ui::accessibleNodes(window->root(), "");
  // Identifiers instead of pointers, because they are compared across frames. Nodes that belong to
  // the same element count once.
  std::set<ui::ElementId> wanted;
  for (const auto& n : nodes)
    if (n.focusable) wanted.insert(n.element);
  EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), [](auto& n) { return n.offscreen; }))
      << "the window is small enough that some controls are scrolled away";
  // A reader finds each control in sight where it shows: one cut by the fold at its visible
  // part, inside the window.
  for (const auto& n : nodes) {
    if (!n.offscreen) {
      EXPECT_LE(n.rect.bottom(), 420.f) << n.name;
    }
  }
  std::set<ui::ElementId> reached;
  // One press more than there are controls, so the focus also has to survive going past the last
  // one. The repeated stop does not change the set, and the final comparison fails for a missed
  // control as well as for an unexpected one.
  for (std::size_t i = 0; i < wanted.size() + 1; ++i) {
    press(ui::keys::tab);
    const ui::Element* f = window->focused();
    ASSERT_NE(f, nullptr);
    reached.insert(f->id);
    // Read again after each press, because moving the focus may have scrolled the section and
    // changed what is out of sight.
    nodes = ui::accessibleNodes(window->root(), "");
    const auto focused = std::find_if(nodes.begin(), nodes.end(), [](auto& n) { return n.focused; });
    ASSERT_NE(focused, nodes.end());
    EXPECT_FALSE(focused->offscreen) << focused->name << " was focused out of sight";
    EXPECT_TRUE(f->focusVisible);
  }
  EXPECT_EQ(reached, wanted);
}

// High contrast: every colour painted is one of the user's system colours (fill, text,
// border, icon), in every section of the settings window and in the panel, also for a
// disabled and a focused control; off again, the theme's own colours return.
TEST_F(ViewsTest, HighContrastPaintsOnlyTheSystemColours) {
  const ui::SystemColors black{ui::colour("#000000"), ui::colour("#ffffff"), ui::colour("#1aebff"),
                               ui::colour("#000000"), ui::colour("#000000"), ui::colour("#ffffff"),
                               ui::colour("#3ff23f")};
  // The seven entries hold only four different values, so this checks that a painted colour
  // belongs to the system's set, not that each part uses the right entry.
  const std::vector<ui::Color> allowed{black.window,     black.windowText, black.highlight, black.highlightText,
                                       black.buttonFace, black.buttonText, black.grayText};
  // Returns the text of each draw command with a foreign colour, or "a shape" for one without
  // text, so a failure names what was painted wrongly. Clip commands paint nothing and are passed
  // over.
  auto strays = [&](ui::Window& w) {
    std::vector<std::string> out;
    for (const ui::DrawCommand& c : w.paint()) {
      if (c.type == ui::DrawCommand::Type::pushClip || c.type == ui::DrawCommand::Type::popClip) continue;
      // Selection and similar overlays are see-through tints of an allowed colour.
      const ui::Color opaque = c.color.withAlpha(0xff);
      if (std::find(allowed.begin(), allowed.end(), opaque) == allowed.end())
        out.push_back(c.text.empty() ? "a shape" : c.text);
    }
    return out;
  };
  testing::duringPhase(app, shell, screen, longCapture, testing::runPhase::scrolling, [&] {  // disabled buttons too
    panel().setSystemColors(black);
    window->build();
    press(ui::keys::tab);  // a focus ring
    EXPECT_EQ(strays(*window), std::vector<std::string>{});
    EXPECT_EQ(window->theme().background, black.window);
  });

  app.showSettings();
  for (std::int64_t tab : {0, 1, 2}) {
    app.showSettingsTab(tab);
    // Opens a new Window for each section, so the system colours have to be set every time,
    // followed by a build that applies them.
    settingsWindow().setSystemColors(black);
    window->build();
    EXPECT_EQ(strays(*window), std::vector<std::string>{}) << "section " << tab;
  }
  // Uses the window left open by the last pass of the loop and goes back to the application's own
  // theme.
  window->setSystemColors(std::nullopt);
  window->build();
  EXPECT_EQ(window->theme().background, ui::colour("#f7faf9"));
  EXPECT_FALSE(window->theme().disabledText);
}

TEST(CropGlyph, FourRoundedCornerBracketsAndAPlus) {
  const ui::Icon& g = cropGlyph();
  EXPECT_EQ(g.viewBox, (ui::SizeF{24, 24}));
  EXPECT_TRUE(g.roundCaps && g.roundJoins && g.currentColor && !g.filled);
  ASSERT_EQ(g.strokes.size(), 6u);
  // Where a corner's stroke begins and ends, and the centre of its rounding. The four are mirror
  // images about the middle of the 24 by 24 box, so a centre at 6 has its counterpart at 18.
  struct Bracket {
    ui::PointF from, to, centre;
  };
  const Bracket brackets[] = {{{9, 4}, {4, 9}, {6, 6}},
                              {{15, 4}, {20, 9}, {18, 6}},
                              {{20, 15}, {15, 20}, {18, 18}},
                              {{4, 15}, {9, 20}, {6, 18}}};
  for (std::size_t i = 0; i < 4; ++i) {
    const ui::IconStroke& s = g.strokes[i];
    EXPECT_FLOAT_EQ(s.width, 1.8f);
    EXPECT_NEAR(s.points.front().x, brackets[i].from.x, 1e-4);
    EXPECT_NEAR(s.points.front().y, brackets[i].from.y, 1e-4);
    EXPECT_NEAR(s.points.back().x, brackets[i].to.x, 1e-4);
    EXPECT_NEAR(s.points.back().y, brackets[i].to.y, 1e-4);
    // The corner is a quarter circle of radius 2 inside the square's corner.
    int onArc = 0;
    // Counts the points at distance 2 from the centre. For the first bracket the arc runs from (6,
    // 4) to (4, 6), while its end (9, 4) is about 3.6 away and does not count. Thirteen or more
    // points mean that the corner is really curved and not cut off straight.
    for (const ui::PointF& p : s.points)
      if (std::fabs(std::hypot(p.x - brackets[i].centre.x, p.y - brackets[i].centre.y) - 2) < 1e-3) ++onArc;
    EXPECT_GE(onArc, 13) << i;
  }
  EXPECT_EQ(g.strokes[4].points, (std::vector<ui::PointF>{{9, 12}, {15, 12}}));
  EXPECT_EQ(g.strokes[5].points, (std::vector<ui::PointF>{{12, 9}, {12, 15}}));
}

}  // namespace
}  // namespace scrollcap::app
