# A new user's first steps at a high DPI (Windows' "scale"), sourced by high_dpi_<DPI>.sh
# with DPI set: the panel and the settings window scaled and inside the screen (their
# pictures kept as artefacts), the overlay's hint scaled, a dragged region saved exactly as
# the screen shows it (its corner under the hint bubble), and with LONG=1 a long
# screenshot equal to the document.
. "$(dirname "$0")/lib.bash"

scaled() { echo $(($1 * DPI / 96)); }
# near A B: A and B differ by at most one pixel (logical sizes do not always scale to
# whole pixels).
near() { [ $(($1 - $2)) -le 1 ] && [ $(($2 - $1)) -le 1 ]; }
inside_screen() {
  local x=$1 y=$2 w=$3 h=$4 sw sh
  read -r sw sh < <(xdotool getdisplaygeometry)
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$sw" ] && [ $((y + h)) -le "$sh" ]
}

set_dpi "$DPI"
shots="$E2E_WORK/shots"
reset_config
write_config selection=0 output=0 directory="$(json_dir "$shots")" scroll=0
# The known picture, right of where the document goes.
start_fixture pattern_window --rect 700 40 400 300 --title 图案
start_app
wait_for 90 tray_has_icon || fail "no tray icon appeared"

# --- the panel ---
open_panel
read -r px py pw ph < <(ui_window "$PANEL")
near "$pw" "$(scaled 368)" && near "$ph" "$(scaled 326)" || fail "the panel is ${pw}x$ph at $DPI DPI"
inside_screen "$px" "$py" "$pw" "$ph" || fail "the panel leaves the screen: ${pw}x$ph at $px,$py"
read -r bx by bw bh < <(ui_rect "$PANEL" '.role == "button" and .name == "截图"')
near "$bh" "$(scaled 42)" || fail "the 截图 button is $bh high at $DPI DPI"
ui_snapshot "$PANEL" "panel-$DPI" || fail "the panel was not drawn"
pass "at $DPI DPI the panel is scaled ($pw × $ph) and inside the screen"

# --- the settings window, each section ---
S="Scrollcap · 设置"
ui_click "$PANEL" '.role == "button" and .name == "设置"'
wait_for 30 window_shown "$S" || fail "设置 did not open the settings window"
wait_for 20 ui_has "$S" '.role == "button" and .name == "保存设置"' || fail "the settings window shows no 保存设置"
read -r sx sy sw sh < <(ui_window "$S")
read -r wx wy ww wh < <(window_geometry "$(visible_window "$S")")
inside_screen "$wx" "$wy" "$ww" "$wh" || fail "the settings window leaves the screen: ${ww}x$wh at $wx,$wy"
ui_snapshot "$S" "settings-$DPI-capture" || fail "the settings window was not drawn"
# The keyboard alone: Tab to the second section's tab (a focus mark shows where), Space.
xdotool key --window "$(visible_window "$S")" Tab Tab 2>/dev/null
wait_for 20 ui_has "$S" '.focused and .role == "tab" and .name == "快捷键与滚动"' ||
  fail "Tab did not reach 快捷键与滚动: $(ui_query "$S" '.focused' | jq -r .name)"
ui_snapshot "$S" "settings-$DPI-focus"
xdotool key --window "$(visible_window "$S")" space 2>/dev/null
wait_for 20 ui_has "$S" '.choice != null and .name == "长截图滚动"' || fail "Space did not open the shortcut section"
ui_has "$S" '.selected and .role == "tab" and .name == "当前板块：快捷键与滚动"' || fail "the shown tab is not selected"
ui_snapshot "$S" "settings-$DPI-shortcuts"
ui_click "$S" '.role == "tab" and .name == "录屏"'
wait_for 20 ui_has "$S" '.choice != null and .name == "录屏帧率"' || fail "the recording section did not open"
ui_snapshot "$S" "settings-$DPI-video"
ui_click "$S" '.role == "button" and .name == "关闭"'
wait_for 20 window_hidden "$S" || fail "关闭 did not hide the settings window"
pass "at $DPI DPI the settings window (${sw} × $sh) is inside the screen in every section"

# --- a region over the known picture, its corner under the hint bubble ---
open_panel
ui_click "$PANEL" '.role == "button" and .name == "截图"'
wait_for 30 overlay_ready || fail "截图 did not open the overlay"
hint_top=$(scaled 22)
pixel_is 640 "$hint_top" "$HINT_BUBBLE" && ! pixel_is 640 $((hint_top - 2)) "$HINT_BUBBLE" ||
  fail "the hint bubble does not start $hint_top pixels down at $DPI DPI"
# Window mode is the setting; Tab switches this pick to a region, and the overlay says so
# to a screen reader.
overlay_key Tab
wait_for 20 ui_has "Scrollcap · 选择范围" '.description | startswith("区域：拖拽后松开截图")' ||
  fail "Tab did not switch to a region: $(ui_query "Scrollcap · 选择范围" 'true' | jq -r .description)"
x0=750 y0=50 x1=1070 y1=290
# Dragged up and to the left, as drag() does but ending at the corner under the bubble:
# each step waits until the overlay has drawn the one before, on pixels outside the bubble.
xdotool mousemove $x1 $y1
xdotool mousedown 1
xdotool mousemove $((x1 - 12)) $((y1 - 12))
wait_for 20 pixel_is $((x1 - 1)) $((y1 - 1)) "$ACCENT" || fail "the overlay did not follow the drag"
xdotool mousemove $x0 $y0
wait_for 20 pixel_is $x0 $(((y0 + y1) / 2)) "$ACCENT" || fail "the overlay did not follow the drag"
xdotool mouseup 1
wait_for 30 has_file "$shots" 'screenshot-*.png' || fail "no screenshot was written"
wait_for 20 overlay_gone || fail "the overlay stayed"
shot=$(newest_file "$shots" 'screenshot-*.png')
[ "$(identify -format '%wx%h' "$shot")" = 320x240 ] || fail "the picture is $(identify -format '%wx%h' "$shot"), not 320x240"
screen_area "$E2E_WORK/expected.png" 320x240+$x0+$y0
same_image "$shot" "$E2E_WORK/expected.png" || fail "the picture differs from the screen under the region ($shot)"
pass "at $DPI DPI a 320 × 240 region under the hint bubble is saved exactly as the screen shows it"

if [ "${LONG:-0}" = 1 ]; then
  # Away from the top-left corner, where Wine's tray shows the notice of the screenshot
  # (larger at this DPI) and a long screenshot would rightly take it in.
  DOC_X=300 DOC_Y=150
  start_document "$E2E_WORK/truth.png"
  # From the panel (the tray menu's rows are placed for 96 DPI in lib.bash).
  open_panel
  ui_click "$PANEL" '.role == "button" and .name == "长截图"'
  wait_for 30 overlay_ready || fail "长截图 did not open the overlay"
  doc=$(visible_window "$DOC_TITLE")
  point_in "$doc" $((DOC_WIDTH / 2)) $((DOC_HEIGHT / 2))
  wait_for 20 pixel_is "$DOC_X" "$DOC_Y" "$ACCENT" || fail "the document window was not highlighted"
  click_in "$doc" $((DOC_WIDTH / 2)) $((DOC_HEIGHT / 2))
  wait_for 20 overlay_gone || fail "the overlay stayed"
  wait_for 90 has_file "$shots" 'scrollcap-*.png' || fail "no long screenshot was written"
  long=$(newest_file "$shots" 'scrollcap-*.png')
  same_image "$long" "$E2E_WORK/truth.png" ||
    fail "the long screenshot ($(identify -format '%wx%h' "$long")) differs from the document ($(identify -format '%wx%h' "$E2E_WORK/truth.png"))"
  pass "at $DPI DPI a long screenshot of the document equals the document"
fi
