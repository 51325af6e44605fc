/*
 * Writes a window's element tree as JSON, with rectangles in screen pixels, if an environment
 * variable names a folder. The tree is flattened depth first into one list, and the text is
 * compared with the last one written so that unchanged frames cost no disk write.
 */
#include "win/ui_tree_export.h"

#include <functional>
#include <nlohmann/json.hpp>

#include "core/fs/atomic_write.h"
#include "win/win_string.h"

namespace scrollcap::win {

void uiTreeExport::write(HWND hwnd, const ui::Element& root, float scale) {
  // Read once per process; a later change of the variable has no effect. A result of 0 (unset or
  // empty) or of MAX_PATH and more (too long for the buffer) turns the export off.
  static const std::wstring folder = [] {
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"SCROLLCAP_UI_TREE", buffer, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : std::wstring();
  }();
  if (folder.empty()) return;
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  // With the client origin at (100, 50) and scale 1.5, a rectangle at (10, 20) of 30 x 40 gives
  // [115, 80, 45, 60].
  auto box = [&](ui::RectF r) {
    return nlohmann::json::array({origin.x + static_cast<int>(r.x * scale), origin.y + static_cast<int>(r.y * scale),
                                  static_cast<int>(r.width * scale), static_cast<int>(r.height * scale)});
  };
  nlohmann::json elements = nlohmann::json::array();
  std::function<void(const ui::Element&)> add = [&](const ui::Element& e) {
    // Indexed by the value of ui::Kind, so the names must keep the enum's order.
    static constexpr const char* kinds[] = {"column",  "row",    "box",    "text",      "icon",      "button",
                                            "divider", "spacer", "scroll", "segmented", "textInput", "field"};
    nlohmann::json item{{"kind", kinds[static_cast<int>(e.kind)]},
                        {"text", e.text},
                        {"name", e.style.accessibleName},
                        {"rect", box(e.rect)},
                        {"disabled", e.style.disabled},
                        {"focused", e.focused}};
    if (e.kind == ui::Kind::segmented) {
      item["selected"] = e.selected;
      item["segments"] = nlohmann::json::array();
      for (const ui::RectF& r : e.segments) item["segments"].push_back(box(r));
    }
    elements.push_back(std::move(item));
    for (const ui::Element& c : e.children) add(c);
  };
  add(root);
  wchar_t title[256] = L"";
  GetWindowTextW(hwnd, title, 256);
  RECT client{};
  GetClientRect(hwnd, &client);
  const nlohmann::json tree{{"window", {origin.x, origin.y, client.right, client.bottom}},
                            {"elements", std::move(elements)}};
  std::string text = tree.dump(1);
  const std::string path = utf8String(folder) + "\\" + utf8String(title) + ".json";
  // Unchanged, it is written again only when a reader has taken the file away.
  if (text == written_ && GetFileAttributesW(winString(path).c_str()) != INVALID_FILE_ATTRIBUTES) return;
  // A failed write is tried again with the next frame.
  auto bytes = [&](OutputStream& out) {
    return out.write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  };
  // written_ changes only on success, and after the write, which still reads text.
  if (atomicWrite(path, bytes)) written_ = std::move(text);
}

}  // namespace scrollcap::win
