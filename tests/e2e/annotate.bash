# Marking up a screenshot before it goes out, sourced by annotate.sh and annotate_144.sh
# with DPI set: with "Annotate" on, a dragged region stays on the screen with its toolbar;
# a rectangle, an arrow, a typed text, two numbered markers and a mosaic are drawn, the
# mosaic undone and redone, Enter saves. The PNG equals the screen under the selection
# except where the marks are; the rectangle is where it was drawn in its colour; the
# mosaic is uniform cells; the markers read 1 and 2. Esc and a right click with marks drawn
# output nothing.
. "$(dirname "$0")/lib.bash"

scaled() { echo $(($1 * DPI / 96)); }
[ "$DPI" != 96 ] && set_dpi "$DPI"
shots="$E2E_WORK/shots"
reset_config
write_config selection=1 output=0 directory="$(json_dir "$shots")" annotate=true
start_fixture pattern_window --rect "$PATTERN_X" "$PATTERN_Y" "$PATTERN_WIDTH" "$PATTERN_HEIGHT" --title 图案
start_app --capture
wait_for 60 overlay_ready || fail "--capture did not open the overlay"
# The selection: 360 × 260 of the pattern, its corner at SX,SY.
SX=220 SY=170 SW=360 SH=260
drag $SX $SY $((SX + SW)) $((SY + SH)) || fail "the overlay did not follow the drag"
wait_for 30 editor_ready || fail "the editor did not open on the picked region"
has_file "$shots" 'screenshot-*.png' && fail "the picture went out before it was marked up"
ui_snapshot "$EDITOR" "editor-$DPI-open"
pass "with 截图后先标注 on, the region stays on the screen with its toolbar"

RED="#E53935"
# tool NAME: the toolbar's button, clicked where a screen reader says it is.
tool() {
  ui_click "$EDITOR" ".role == \"button\" and .name == \"$1\"" || fail "no toolbar button $1"
  wait_for 10 ui_has "$EDITOR" ".role == \"button\" and .name == \"$1\" and .checked == true" ||
    fail "the button $1 was not taken"
}
# stroke X0 Y0 X1 Y1 PX PY COLOUR: a drag in picture pixels that holds until the screen
# shows COLOUR at picture pixel PX,PY, as a person watches the shape follow the pointer.
stroke() {
  xdotool mousemove $((SX + $1)) $((SY + $2)) mousedown 1
  xdotool mousemove $((SX + ($1 + $3) / 2)) $((SY + ($2 + $4) / 2))
  xdotool mousemove $((SX + $3)) $((SY + $4))
  wait_for 10 pixel_is $((SX + $5)) $((SY + $6)) "$7" || fail "the drawing did not follow the pointer to $3,$4"
  xdotool mouseup 1
}

# A rectangle, its box 20,20 – 120,90 in the picture; its stroke lies inside the box.
tool 矩形
stroke 20 20 120 90 21 50 "$RED"
# An arrow from 180,30 to 280,90: its middle is on the line.
tool 箭头
stroke 180 30 280 90 230 60 "$RED"
# A text at 20,130, typed on the keyboard; Enter keeps it.
tool 文字
click_at $((SX + 20)) $((SY + 130))
# text_ink: the red pixels of the text's area on the screen now.
text_ink() {
  screen_area "$E2E_WORK/text-now.png" "$(scaled 140)x$(scaled 40)+$((SX + 20))+$((SY + 130))"
  convert "$E2E_WORK/text-now.png" -fuzz 25% -fill black +opaque "$RED" -fill white -opaque "$RED" \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}
# Typed as an input method hands its characters over (X keyboards have no keys for them):
# each one a key press the window reads as WM_CHAR. Each is seen on the screen before the
# next.
ink=$(text_ink)
for c in 标 注 测 试; do
  "$WINE64" "$E2E_FIXTURES/type_text.exe" "$c" </dev/null >/dev/null 2>&1 || fail "the system did not take the key press of $c"
  grown() { [ "$(text_ink)" -gt "$ink" ]; }
  wait_for 10 grown || fail "the character $c did not reach the text being typed"
  ink=$(text_ink)
done
editor_key Return
# Two numbered markers.
tool 序号
click_at $((SX + 220)) $((SY + 150))
click_at $((SX + 290)) $((SY + 150))
# A mosaic of 8 × 4 cells at 20,190; undone and done again.
cell=$(scaled 12)
MW=$((8 * cell)) MH=$((4 * cell))
tool 马赛克
screen_area "$E2E_WORK/mosaic-then.png" "${MW}x$MH+$((SX + 20))+$((SY + 190))"
xdotool mousemove $((SX + 20)) $((SY + 190)) mousedown 1 mousemove $((SX + 20 + MW / 2)) $((SY + 190 + MH / 2)) \
  mousemove $((SX + 20 + MW)) $((SY + 190 + MH))
# The mosaic shows while it is dragged: the area no longer as it was.
mosaic_shown() {
  screen_area "$E2E_WORK/mosaic-now.png" "${MW}x$MH+$((SX + 20))+$((SY + 190))"
  ! same_image "$E2E_WORK/mosaic-now.png" "$E2E_WORK/mosaic-then.png"
}
wait_for 10 mosaic_shown || fail "the mosaic did not follow the pointer"
xdotool mouseup 1
editor_key ctrl+z
editor_key ctrl+y
ui_snapshot "$EDITOR" "editor-$DPI-marked"
editor_key Return
wait_for 30 has_file "$shots" 'screenshot-*.png' || fail "Enter did not save the marked picture"
wait_for 20 editor_gone || fail "the editor stayed after Enter"
shot=$(newest_file "$shots" 'screenshot-*.png')
cp "$shot" "$E2E_ARTEFACTS/annotated-$DPI.png"
# The screen as it was picked, back now that the editor is gone.
screen_area "$E2E_WORK/before.png" "${SW}x${SH}+$SX+$SY"

[ "$(identify -format %wx%h "$shot")" = "${SW}x$SH" ] || fail "the picture is $(identify -format %wx%h "$shot"), not ${SW}x$SH"
pick() { convert "$shot" -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}'; }
[ "$(pick 21 50)" = "$RED" ] && [ "$(pick 60 21)" = "$RED" ] && [ "$(pick 118 70)" = "$RED" ] ||
  fail "the rectangle's outline is not at its place in its colour ($(pick 21 50) $(pick 60 21) $(pick 118 70))"
# Outside the marks, the picture is the screen as it was picked.
marks=(-draw "rectangle 18,18 122,92" -draw "rectangle 170,16 294,104" -draw "rectangle 18,126 $((20 + $(scaled 140))),$((130 + $(scaled 40)))"
  -draw "rectangle $((220 - $(scaled 24))),$((150 - $(scaled 24))) $((290 + $(scaled 24))),$((150 + $(scaled 24)))"
  -draw "rectangle 20,190 $((20 + MW - 1)),$((190 + MH - 1))")
convert "$shot" -fill black "${marks[@]}" "$E2E_WORK/shot-masked.png"
convert "$E2E_WORK/before.png" -fill black "${marks[@]}" "$E2E_WORK/before-masked.png"
same_image "$E2E_WORK/shot-masked.png" "$E2E_WORK/before-masked.png" ||
  fail "outside the marks the picture differs from the screen ($(compare -metric AE "$E2E_WORK/shot-masked.png" "$E2E_WORK/before-masked.png" null: 2>&1) pixels)"
# The mosaic: uniform cells counted from its corner, and none of the original left.
convert "$shot" -crop "${MW}x$MH+20+190" +repage "$E2E_WORK/mosaic.png"
convert "$E2E_WORK/mosaic.png" -sample 8x4\! -sample "${MW}x$MH"\! "$E2E_WORK/mosaic-cells.png"
same_image "$E2E_WORK/mosaic.png" "$E2E_WORK/mosaic-cells.png" || fail "the mosaic is not uniform cells of $cell pixels"
convert "$E2E_WORK/before.png" -crop "${MW}x$MH+20+190" +repage "$E2E_WORK/mosaic-before.png"
same_image "$E2E_WORK/mosaic.png" "$E2E_WORK/mosaic-before.png" && fail "the mosaic left the area as it was"
# The text: what changed in its area is about four wide characters across.
area="$(scaled 115)x$(scaled 40)+20+130"
text_width=$(convert \( "$shot" -crop "$area" +repage \) \( "$E2E_WORK/before.png" -crop "$area" +repage \) \
  -compose difference -composite -threshold 0 -trim -format %w info:)
[ "$text_width" -ge $(scaled 80) ] && [ "$text_width" -le $(scaled 110) ] || fail "the typed text is $text_width pixels wide, not four characters"
# The markers: white digits on red discs, a 1 with less ink than a 2.
ink() { convert "$shot" -crop "$(scaled 20)x$(scaled 20)+$(($1 - $(scaled 10)))+$((150 - $(scaled 10)))" +repage -fuzz 20% -fill black +opaque white -fill white -opaque white -format '%[fx:int(mean*w*h+0.5)]' info:; }
one=$(ink 220) two=$(ink 290)
[ "$(pick 220 $((150 - $(scaled 12))))" = "$RED" ] && [ "$(pick 290 $((150 + $(scaled 12))))" = "$RED" ] ||
  fail "the markers' discs are not at 220,150 and 290,150"
[ "$one" -gt 0 ] && [ "$two" -gt "$one" ] || fail "the markers do not read 1 and 2 (white pixels $one and $two)"
pass "Enter saves the picture with its marks: the rectangle in place, uniform mosaic cells, the text, markers 1 and 2, the rest as picked"

# Marks drawn, then a right click and Esc: nothing goes out.
[ "$(second_start --capture)" = 0 ] || fail "the second start did not end cleanly"
wait_for 30 overlay_ready || fail "--capture did not open the overlay again"
drag $SX $SY $((SX + SW)) $((SY + SH)) || fail "the overlay did not follow the second drag"
wait_for 30 editor_ready || fail "the editor did not open again"
tool 矩形
stroke 20 20 120 90 21 50 "$RED"
click_at $((SX + 150)) $((SY + 150)) 3
editor_shown || fail "a right click with a mark drawn closed the editor"
pixel_is $((SX + 21)) $((SY + 35)) "$RED" || fail "a right click removed the rectangle"
editor_key Escape
wait_for 20 editor_gone || fail "Esc did not close the editor"
app_running || fail "the program ended"
[ "$(ls "$shots" | wc -l)" = 1 ] || fail "Esc with marks drawn wrote a file"
pass "with marks drawn a right click keeps them and Esc outputs nothing"
