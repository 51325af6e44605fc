#!/usr/bin/env bash
# journey: first start: a tray icon and no window, the default settings, "就绪"
# The first start on a machine: nothing is written until the user saves, the panel shows
# the defaults and "就绪", the settings window the Downloads folder and the first options.
. "$(dirname "$0")/lib.bash"

S="Scrollcap · 设置"
reset_config
start_app
wait_for 90 tray_has_icon || fail "no tray icon appeared"
window_hidden Scrollcap || fail "the panel is visible at start"
window_hidden "$S" || fail "the settings window is visible at start"
tray_click 1
wait_for 20 window_shown Scrollcap || fail "a tray click did not open the panel"
wait_for 20 ui_has Scrollcap '.role == "text" and .name == "就绪"' || fail "the status line does not read 就绪"
ui_has Scrollcap '.name == "按窗口  ·  仅保存  ·  Ctrl+Alt+L"' || fail "the summary does not show the defaults"
ui_has Scrollcap '.role == "button" and .name == "录屏" and (.disabled | not)' || fail "the recording button is not ready"
[ "$(second_start --settings)" = 0 ] || fail "the second start did not end cleanly"
wait_for 30 window_shown "$S" || fail "--settings did not open the settings window"
wait_for 20 ui_has "$S" '.role == "text field" and .name == "保存目录"' || fail "no directory field"
ui_has "$S" ".role == \"text field\" and .value == \"C:\\\\users\\\\$(whoami)\\\\Downloads\"" ||
  fail "the directory is not the Downloads folder: $(ui_query "$S" '.role == "text field"' | jq -r .value)"
ui_has "$S" '.choice == 0 and .name == "默认选区"' || fail "默认选区 is not 按窗口"
ui_has "$S" '.choice == 0 and .name == "截图完成后"' || fail "截图完成后 is not 仅保存"
ui_has "$S" '.role == "text" and .name == "更改后点击保存设置"' || fail "the footer does not show its hint"
[ ! -e "$CONFIG_DIR/settings.json" ] || fail "a settings file was written before any save"
pass "first start: tray only, defaults, 就绪, nothing written"
