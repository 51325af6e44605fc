# Pins, sourced by pin.sh and pin_144.sh with DPI set. A region is marked up (Annotate on)
# and pinned with Ctrl+T: the pin shows the picture at its place pixel for pixel, even
# once the window under it is gone. The wheel doubles it about the pointer, Ctrl and the
# wheel make it see-through, the menu's 保存 writes a PNG equal to the picture and its 复制
# puts it on the clipboard, which the pin shortcut pins again at the pointer: two pins at
# once, then 关闭全部贴图 from the tray; Esc closes a pin; a right click closes nothing.
. "$(dirname "$0")/lib.bash"

scaled() { echo $(($1 * DPI / 96)); }
[ "$DPI" != 96 ] && set_dpi "$DPI"
shots="$E2E_WORK/shots"
reset_config
write_config selection=1 output=0 directory="$(json_dir "$shots")" annotate=true
start_fixture pattern_window --rect "$PATTERN_X" "$PATTERN_Y" "$PATTERN_WIDTH" "$PATTERN_HEIGHT" --title 图案
SX=220 SY=170 SW=300 SH=200
wait_for 30 window_shown 图案 || fail "the pattern window did not show"
# The ground truth: the screen under the selection before anything happens.
screen_area "$E2E_WORK/truth.png" "${SW}x$SH+$SX+$SY"
start_app --capture
wait_for 60 overlay_ready || fail "--capture did not open the overlay"
drag $SX $SY $((SX + SW)) $((SY + SH)) || fail "the overlay did not follow the drag"
wait_for 30 editor_ready || fail "the editor did not open on the picked region"
ui_has "$EDITOR" '.role == "button" and .name == "贴图"' || fail "the toolbar has no 贴图"
editor_key ctrl+t
wait_for 20 editor_gone || fail "Ctrl+T did not close the editor"
wait_for 20 window_shown "贴图 1" || fail "Ctrl+T pinned nothing"
has_file "$shots" '*.png' && fail "pinning saved a file"
# The window under it goes: what shows there now is the pin.
stop_fixtures
wait_for 20 window_hidden 图案 || fail "the pattern window stayed"
pinned_here() {
  screen_area "$E2E_WORK/pinned.png" "${SW}x$SH+$SX+$SY"
  same_image "$E2E_WORK/pinned.png" "$E2E_WORK/truth.png"
}
wait_for 20 pinned_here ||
  fail "the pin does not show the picture at its place ($(compare -metric AE "$E2E_WORK/pinned.png" "$E2E_WORK/truth.png" null: 2>&1) pixels differ)"
FRAME="#1E88E5"
pixel_is $((SX - 1)) $((SY + 20)) "$FRAME" && pixel_is $((SX + SW)) $((SY + SH - 20)) "$FRAME" ||
  fail "no frame of one pixel around the pin"
ui_has "贴图 1" ".description == \"$SW × $SH 像素，显示为 $SW × $SH，缩放 100%，不透明度 100%\"" ||
  fail "a screen reader does not hear the pin's size and zoom"
screen_area "$E2E_ARTEFACTS/pin-$DPI.png" "$((SW + 2 * $(scaled 30)))x$((SH + 2 * $(scaled 30)))+$((SX - $(scaled 30)))+$((SY - $(scaled 30)))"
pass "Ctrl+T in the editor pins the picture at its place, pixel for pixel, in a frame, named 贴图 1"

read -r PX PY PW PH < <(window_geometry "$(visible_window "贴图 1")")
margin=$(((PW - SW) / 2))
# A right click: the menu, and nothing closes.
click_at $((SX + 40)) $((SY + 40)) 3
wait_for 10 menu_open || fail "a right click on the pin opened no menu"
xdotool key Escape
wait_for 10 eval '! menu_open' || fail "Esc did not close the pin's menu"
window_shown "贴图 1" || fail "a right click closed the pin"
# Four notches of the wheel about picture pixel 100,50: twice the size, that pixel in place.
xdotool mousemove $((SX + 100)) $((SY + 50))
for _ in 1 2 3 4; do xdotool click 4; done
doubled() {
  read -r PX PY PW PH < <(window_geometry "$(visible_window "贴图 1")")
  [ $((PW - 2 * margin)) = $((2 * SW)) ] && [ $((PH - 2 * margin)) = $((2 * SH)) ]
}
wait_for 20 doubled || fail "four notches of the wheel did not double the pin ($PW x $PH)"
# For a person to look at: the zoom shows in the corner for a moment.
screen_area "$E2E_ARTEFACTS/pin-zoomed-$DPI.png" "${PW}x$PH+$PX+$PY"
[ $((PX + margin)) = $((SX + 100 - 200)) ] && [ $((PY + margin)) = $((SY + 50 - 100)) ] ||
  fail "the zoom did not keep the pixel under the pointer in place (window $PX,$PY $PW x $PH, margin $margin)"
# Picture pixel 150,120 is now the two by two at 300,240 from the picture's corner.
convert "$E2E_WORK/truth.png" -crop 1x1+150+120 -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' >"$E2E_WORK/solid"
solid=$(cat "$E2E_WORK/solid")
QX=$((PX + margin + 301)) QY=$((PY + margin + 241))
wait_for 10 pixel_is $QX $QY "$solid" || fail "the zoomed pin does not show picture pixel 150,120 at 200 %"
pass "the wheel zooms the pin to 200 % about the pointer"

# Ctrl and five notches down: half see-through over the desktop under it.
under=$(screen_pixel 5 $(($(xdotool getdisplaygeometry | cut -d' ' -f2) - 5)))
xdotool keydown ctrl
for _ in 1 2 3 4 5; do xdotool click 5; done
xdotool keyup ctrl
blended() {
  local now c want got
  now=$(screen_pixel $QX $QY)
  for c in 1 3 5; do
    want=$(((16#${solid:$c:2} + 16#${under:$c:2}) / 2))
    got=$((16#${now:$c:2}))
    [ $((got - want)) -le 4 ] && [ $((want - got)) -le 4 ] || return 1
  done
}
wait_for 20 blended || fail "Ctrl and the wheel did not make the pin half see-through ($(screen_pixel $QX $QY) of $solid over $under)"
ui_has "贴图 1" '.description | endswith("缩放 200%，不透明度 50%")' || fail "a screen reader does not hear the new zoom and opacity"
pass "Ctrl and the wheel make the pin see-through: the screen blends it with what is under it"

# The menu's 保存: a PNG equal to the picture, whatever its zoom and opacity.
click_at $((PX + margin + 40)) $((PY + margin + 40)) 3
wait_for 10 menu_open || fail "no menu"
choose_menu_item 保存 "${PIN_MENU[@]}" || fail "the pin's menu has no 保存"
wait_for 30 has_file "$shots" 'screenshot-*.png' || fail "保存 wrote no file"
saved=$(newest_file "$shots" 'screenshot-*.png')
cp "$saved" "$E2E_ARTEFACTS/pin-saved-$DPI.png"
same_image "$saved" "$E2E_WORK/truth.png" || fail "the saved pin is not the picture ($(identify -format %wx%h "$saved"))"
pass "the pin's 保存 writes a PNG equal to the picture"

# 复制, then the pin shortcut: the clipboard's picture pinned again about the pointer.
click_at $((PX + margin + 40)) $((PY + margin + 40)) 3
wait_for 10 menu_open || fail "no menu"
choose_menu_item 复制 "${PIN_MENU[@]}" || fail "the pin's menu has no 复制"
open_panel
wait_for 30 status_is "已复制图片 · 可以直接粘贴到其他应用" || fail "复制 did not put the picture on the clipboard"
xdotool key --window "$(visible_window "$PANEL")" Escape
wait_for 20 window_hidden "$PANEL" || fail "Esc did not hide the panel"
# The user works in another window: a click makes it active, so the display hands the keys
# to the session. The pointer stays there, where the new pin should go.
start_fixture pattern_window --rect 780 480 240 160 --title 别处
wait_for 30 window_shown 别处 || fail "the other window did not show"
click_at 900 560
xdotool key ctrl+alt+p
if ! wait_for 20 window_shown "贴图 2"; then
  open_panel
  fail "the pin shortcut did not pin the clipboard's picture: $(jq -r '[.elements[] | select(.role == "text") | .name] | join(" / ")' "$E2E_UI/$PANEL.json")"
fi
read -r QX QY QW QH < <(window_geometry "$(visible_window "贴图 2")")
[ $((QX + QW / 2)) = 900 ] && [ $((QY + QH / 2)) = 560 ] || fail "the clipboard's picture is not pinned about the pointer"
second_here() {
  screen_area "$E2E_WORK/second.png" "${SW}x$SH+$((QX + margin))+$((QY + margin))"
  same_image "$E2E_WORK/second.png" "$E2E_WORK/truth.png"
}
wait_for 20 second_here || fail "the second pin does not show the copied picture"
window_shown "贴图 1" || fail "the first pin went"
pass "the pin shortcut pins the clipboard's picture at the pointer: two pins at once"

# 关闭全部贴图 from the tray; then a pin from the tray's 贴图, closed by Esc.
open_tray_menu || fail "the tray menu did not open"
choose_menu_item 关闭全部贴图 "${TRAY_MENU_WITH_PINS[@]}" || fail "the tray menu has no 关闭全部贴图"
rest_pointer
wait_for 20 eval '! window_shown "贴图 1" && ! window_shown "贴图 2"' || fail "关闭全部贴图 left a pin"
open_tray_menu || fail "the tray menu did not open"
choose_menu_item 贴图 "${TRAY_MENU[@]}" || fail "the tray menu has no 贴图"
wait_for 20 window_shown "贴图 3" || fail "the tray's 贴图 pinned nothing"
xdotool key --window "$(visible_window "贴图 3")" Escape
wait_for 20 window_hidden "贴图 3" || fail "Esc did not close the pin"
app_running || fail "the program ended"
pass "关闭全部贴图 closes every pin, the tray's 贴图 pins the clipboard's picture, Esc closes a pin"
