#!/usr/bin/env bash
# journey: a broken settings file: "无法读取设置，已使用默认值", the defaults, the file left as it was
# A settings file cut off in the middle: the program starts with the defaults, says so in
# its status line, and does not touch the file until the user saves.
. "$(dirname "$0")/lib.bash"

S="Scrollcap · 设置"
reset_config
mkdir -p "$CONFIG_DIR"
printf '{"selection": 1, "output": 2, "directory": "C:\\\\pics", "scree' >"$CONFIG_DIR/settings.json"
cp "$CONFIG_DIR/settings.json" "$E2E_WORK/broken.json"
start_app
wait_for 90 tray_has_icon || fail "no tray icon appeared"
tray_click 1
wait_for 20 window_shown Scrollcap || fail "a tray click did not open the panel"
wait_for 20 ui_has Scrollcap '.role == "text" and .name == "无法读取设置，已使用默认值"' ||
  fail "the status line does not say the settings could not be read"
ui_has Scrollcap '.name == "按窗口  ·  仅保存  ·  Ctrl+Alt+L"' || fail "the summary does not show the defaults"
[ "$(second_start --settings)" = 0 ] || fail "the second start did not end cleanly"
wait_for 30 window_shown "$S" || fail "--settings did not open the settings window"
wait_for 20 ui_has "$S" '.choice == 0 and .name == "截图完成后"' || fail "the settings window does not show the defaults"
cmp -s "$CONFIG_DIR/settings.json" "$E2E_WORK/broken.json" || fail "the broken settings file was changed"
[ "$(ls -A "$CONFIG_DIR")" = settings.json ] || fail "something was left beside the settings file: $(ls -A "$CONFIG_DIR")"
pass "a broken settings file is reported, the defaults are used and the file stays as it was"
