// The real scrollcap.exe read from another process as a screen reader reads it: the
// accessible tree of the panel, the settings window and the overlay (names, roles, states,
// places), the events that tell a reader where the keyboard focus went, and default actions
// that do what a click does.
#include <gtest/gtest.h>

#include <windows.h>
#include <oleacc.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/accessible_walk.h"
#include "win/shell.h"
#include "win/win_string.h"
#include "win/win_test_util.h"

namespace scrollcap::win {
namespace {

using scrollcap::testing::readNode;
using scrollcap::testing::readTree;
using scrollcap::testing::roleName;
using testing::pumpUntil;
using testing::sendKey;

const wchar_t* const settingsTitle = L"Scrollcap · 设置";

std::wstring programPath() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir(self);
  dir.resize(dir.find_last_of(L"\\/"));
  return dir + L"\\..\\..\\scrollcap.exe";
}

HWND visibleWindow(const wchar_t* windowClass, const wchar_t* title) {
  HWND w = FindWindowW(windowClass, title);
  return w && IsWindowVisible(w) ? w : nullptr;
}

// "role name [states]" per node, indented by depth.
std::string describe(const readNode& n) {
  std::string s = std::string(static_cast<std::size_t>(n.depth) * 2, ' ') + roleName(n.role) + " " + n.name;
  if (!n.value.empty()) s += " = " + n.value;
  if (n.state & STATE_SYSTEM_UNAVAILABLE) s += " [disabled]";
  if (n.state & STATE_SYSTEM_CHECKED) s += " [checked]";
  if (n.state & STATE_SYSTEM_SELECTED) s += " [selected]";
  return s;
}

const readNode* named(const std::vector<readNode>& nodes, std::string_view name, LONG role) {
  auto it = std::find_if(nodes.begin(), nodes.end(), [&](auto& n) { return n.name == name && n.role == role; });
  return it == nodes.end() ? nullptr : &*it;
}

VARIANT self() {
  VARIANT v{};
  v.vt = VT_I4;
  v.lVal = CHILDID_SELF;
  return v;
}

// The program, started for the test and asked to quit at its end.
class AccessibleProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FindWindowW(Win32Shell::hostClass, L"Scrollcap")) GTEST_SKIP() << "another Scrollcap runs in this session";
    std::wstring command = L"\"" + programPath() + L"\" --settings";
    STARTUPINFOW si{sizeof si};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &process_))
        << GetLastError();
    ASSERT_TRUE(pumpUntil([&] { return visibleWindow(nullptr, settingsTitle) != nullptr; }, 60000))
        << "the settings window did not show";
    settings_ = visibleWindow(nullptr, settingsTitle);
  }
  void TearDown() override {
    if (hook_) UnhookWinEvent(hook_);
    if (process_.hProcess) {
      // A close request to the program is a quit request.
      if (HWND host = FindWindowW(Win32Shell::hostClass, L"Scrollcap")) PostMessageW(host, WM_CLOSE, 0, 0);
      if (WaitForSingleObject(process_.hProcess, 30000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the program did not quit";
        TerminateProcess(process_.hProcess, 1);
      }
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    CoUninitialize();
  }

  // The tree once `done` holds for it (the program draws and answers on its own time).
  template <class Pred>
  std::vector<readNode> treeWhen(HWND window, Pred done) {
    std::vector<readNode> nodes;
    pumpUntil(
        [&] {
          nodes = readTree(window);
          return done(nodes);
        },
        20000);
    return nodes;
  }

  // Focus and selection events of the program, as a reader hooks them, read back as the
  // node they name.
  void listen() {
    hook_ = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_SELECTION, nullptr, onEvent, process_.dwProcessId, 0,
                            WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook_, nullptr);
  }
  static void CALLBACK onEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
    com_ptr<IAccessible> acc;
    VARIANT which{};
    if (object != OBJID_CLIENT || child == CHILDID_SELF) return;
    std::vector<std::string>& heard = event == EVENT_OBJECT_FOCUS ? focusNames : selectedNames;
    if (FAILED(AccessibleObjectFromEvent(window, object, child, acc.GetAddressOf(), &which))) {
      heard.push_back("(unreadable)");
      return;
    }
    BSTR name = nullptr;
    VARIANT state{};
    acc->get_accState(which, &state);
    acc->get_accName(which, &name);
    std::string text = name ? utf8String(std::wstring_view(name, SysStringLen(name))) : std::string();
    if (event == EVENT_OBJECT_FOCUS && !(state.lVal & STATE_SYSTEM_FOCUSED)) text += " (not focused)";
    if (event == EVENT_OBJECT_SELECTION && !(state.lVal & (STATE_SYSTEM_CHECKED | STATE_SYSTEM_SELECTED)))
      text += " (not chosen)";
    heard.push_back(text);
    SysFreeString(name);
    VariantClear(&which);
  }

  static inline std::vector<std::string> focusNames, selectedNames;
  PROCESS_INFORMATION process_{};
  HWND settings_ = nullptr;
  HWINEVENTHOOK hook_ = nullptr;
};

TEST_F(AccessibleProgram, SettingsPanelAndOverlayAsAScreenReaderReadsThem) {
  // The settings window: every control with the role and name it is announced with.
  std::vector<readNode> nodes =
      treeWhen(settings_, [](auto& n) { return n.size() > 30 && named(n, "保存设置", ROLE_SYSTEM_PUSHBUTTON); });
  ASSERT_GT(nodes.size(), 30u);
  std::vector<std::string> lines;
  for (const readNode& n : nodes) lines.push_back(describe(n));
  const std::vector<std::string> head(lines.begin(), lines.begin() + 13);
  const std::vector<std::string> want = {
      "client Scrollcap · 设置",
      "  text Scrollcap",
      "  text Tavrin · 本机工具",
      "  tab list ",
      "    tab 当前板块：截图与保存 [selected]",
      "    tab 快捷键与滚动",
      "    tab 录屏",
      "  text 截图与保存",
      "  text 普通截图和长截图共用选区方式与输出偏好。",
      "  group 默认选区",
      "    text 默认选区",
      "    text 按窗口时，移动鼠标高亮目标窗口；需要局部画面时用拖拽框选。",
      "    group 默认选区",
  };
  EXPECT_EQ(head, want);
  // Each choice has its options as radio buttons, exactly one of them checked.
  for (const char* choice : {"默认选区", "截图完成后"}) {
    auto group = std::find_if(nodes.begin(), nodes.end(), [&](auto& n) {
      return n.name == choice && n.role == ROLE_SYSTEM_GROUPING && n.depth == 2;
    });
    ASSERT_NE(group, nodes.end()) << choice;
    int options = 0, checked = 0;
    for (auto it = group + 1; it != nodes.end() && it->depth > group->depth; ++it) {
      EXPECT_EQ(it->role, ROLE_SYSTEM_RADIOBUTTON) << choice;
      EXPECT_EQ(it->defaultAction, "选中") << choice;
      ++options;
      checked += (it->state & STATE_SYSTEM_CHECKED) != 0;
    }
    EXPECT_EQ(checked, 1) << choice;
    EXPECT_EQ(options, std::string(choice) == "默认选区" ? 2 : 3);
  }
  const readNode* folder = named(nodes, "保存目录", ROLE_SYSTEM_TEXT);
  ASSERT_NE(folder, nullptr);
  EXPECT_FALSE(folder->value.empty()) << "the field's text is its value";
  const readNode* save = named(nodes, "保存设置", ROLE_SYSTEM_PUSHBUTTON);
  EXPECT_EQ(save->defaultAction, "按下");
  // Places are screen pixels inside the window's client area.
  RECT client{};
  GetClientRect(settings_, &client);
  POINT origin{0, 0};
  ClientToScreen(settings_, &origin);
  EXPECT_EQ(nodes[0].rect.left, origin.x);
  EXPECT_EQ(nodes[0].rect.right - nodes[0].rect.left, client.right);
  for (const readNode& n : nodes) {
    if (n.state & STATE_SYSTEM_OFFSCREEN) continue;
    EXPECT_TRUE(n.rect.left >= origin.x && n.rect.right <= origin.x + client.right && n.rect.top >= origin.y &&
                n.rect.bottom <= origin.y + client.bottom)
        << describe(n);
  }

  // The keyboard: Tab moves the focus, and a reader hears where it went.
  listen();
  SetForegroundWindow(settings_);
  ASSERT_TRUE(pumpUntil([&] { return GetForegroundWindow() == settings_; }));
  focusNames.clear();
  sendKey(VK_TAB);
  ASSERT_TRUE(pumpUntil([&] { return focusNames.size() >= 1; })) << "no focus event for the first Tab";
  sendKey(VK_TAB);
  ASSERT_TRUE(pumpUntil([&] { return focusNames.size() >= 2; })) << "no focus event for the second Tab";
  EXPECT_EQ(focusNames, (std::vector<std::string>{"当前板块：截图与保存", "快捷键与滚动"}));
  nodes = readTree(settings_);
  EXPECT_TRUE(named(nodes, "快捷键与滚动", ROLE_SYSTEM_PAGETAB)->state & STATE_SYSTEM_FOCUSED);

  // A tab's default action switches the section, as its click does.
  const readNode* videoTab = named(nodes, "录屏", ROLE_SYSTEM_PAGETAB);
  ASSERT_NE(videoTab, nullptr);
  EXPECT_EQ(videoTab->object->accDoDefaultAction(self()), S_OK);
  nodes = treeWhen(settings_, [](auto& n) { return named(n, "当前板块：录屏", ROLE_SYSTEM_PAGETAB) != nullptr; });
  const readNode* shown = named(nodes, "当前板块：录屏", ROLE_SYSTEM_PAGETAB);
  ASSERT_NE(shown, nullptr) << "the default action did not switch the section";
  EXPECT_TRUE(shown->state & STATE_SYSTEM_SELECTED);
  EXPECT_NE(named(nodes, "录屏帧率", ROLE_SYSTEM_GROUPING), nullptr);
  for (const char* rate : {"10 FPS", "15 FPS", "30 FPS", "60 FPS"})
    EXPECT_NE(named(nodes, rate, ROLE_SYSTEM_RADIOBUTTON), nullptr) << rate;
  // Choosing an option through the reader: it becomes the checked one, and readers hear it.
  const readNode* rate = named(nodes, "60 FPS", ROLE_SYSTEM_RADIOBUTTON);
  const bool wasChecked = rate->state & STATE_SYSTEM_CHECKED;
  selectedNames.clear();
  EXPECT_EQ(rate->object->accDoDefaultAction(self()), S_OK);
  nodes = treeWhen(settings_, [](auto& n) {
    const readNode* r = named(n, "60 FPS", ROLE_SYSTEM_RADIOBUTTON);
    return r && (r->state & STATE_SYSTEM_CHECKED);
  });
  EXPECT_TRUE(named(nodes, "60 FPS", ROLE_SYSTEM_RADIOBUTTON)->state & STATE_SYSTEM_CHECKED);
  if (!wasChecked) {
    EXPECT_TRUE(pumpUntil([&] {
      return std::find(selectedNames.begin(), selectedNames.end(), "60 FPS") != selectedNames.end();
    })) << "no selection event for 60 FPS";
  }
  EXPECT_EQ(named(nodes, "关闭", ROLE_SYSTEM_PUSHBUTTON)->object->accDoDefaultAction(self()), S_OK);
  ASSERT_TRUE(pumpUntil([&] { return !IsWindowVisible(settings_); })) << "关闭 did not hide the window";

  // The panel, opened as the notification area opens it on a selection of the icon.
  HWND host = FindWindowW(Win32Shell::hostClass, L"Scrollcap");
  ASSERT_NE(host, nullptr);
  PostMessageW(host, Win32Shell::trayCallbackMessage, MAKEWPARAM(10, 10), MAKELPARAM(NIN_SELECT, 1));
  HWND panel = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (panel = visibleWindow(L"ScrollcapWindow", L"Scrollcap")) != nullptr; }))
      << "a selection of the icon did not open the panel";
  nodes = treeWhen(panel, [](auto& n) { return named(n, "退出", ROLE_SYSTEM_PUSHBUTTON) != nullptr; });
  lines.clear();
  for (const readNode& n : nodes)
    if (n.role == ROLE_SYSTEM_PUSHBUTTON) lines.push_back(describe(n));
  EXPECT_EQ(lines,
            (std::vector<std::string>{"  button 设置", "  button 截图", "  button 长截图", "  button 录屏",
                                      "  button 保存目录", "  button 定位上次文件 [disabled]", "  button 贴图", "  button 退出"}));
  EXPECT_EQ(named(nodes, "录屏", ROLE_SYSTEM_PUSHBUTTON)->description.rfind("开始 / 停止录屏 · ", 0), 0u)
      << "the tooltip is the description";
  // A disabled control has no default action to offer.
  EXPECT_EQ(named(nodes, "定位上次文件", ROLE_SYSTEM_PUSHBUTTON)->object->accDoDefaultAction(self()),
            DISP_E_MEMBERNOTFOUND);

  // 截图's default action opens the overlay, which says what it is.
  EXPECT_EQ(named(nodes, "截图", ROLE_SYSTEM_PUSHBUTTON)->object->accDoDefaultAction(self()), S_OK);
  HWND overlay = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (overlay = visibleWindow(nullptr, L"Scrollcap · 选择范围")) != nullptr; }))
      << "截图 did not open the overlay";
  nodes = treeWhen(overlay, [](auto& n) { return !n.empty() && !n[0].description.empty(); });
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].name, "Scrollcap · 选择范围");
  const std::string hint = nodes[0].description;
  EXPECT_NE(hint.find("    |    "), std::string::npos) << hint;
  EXPECT_TRUE(hint.ends_with("Esc 取消  ·  Tab 切换选区  ·  1/2/3 切换输出")) << hint;
  // Tab switches between window and region mode; the reader hears the new hint.
  SetForegroundWindow(overlay);
  pumpUntil([&] { return GetForegroundWindow() == overlay; });
  sendKey(VK_TAB);
  nodes = treeWhen(overlay, [&](auto& n) { return !n.empty() && n[0].description != hint; });
  ASSERT_FALSE(nodes.empty());
  EXPECT_NE(nodes[0].description, hint) << "the hint did not follow Tab";
  sendKey(VK_ESCAPE);
  EXPECT_TRUE(pumpUntil([&] { return !IsWindow(overlay); })) << "Esc did not close the overlay";
}

}  // namespace
}  // namespace scrollcap::win
