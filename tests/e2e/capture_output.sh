#!/usr/bin/env bash
# journey: a screenshot by --capture and a drag is saved; keys 1 / 2 / 3 choose the output for one picture; Esc cancels and writes nothing
# Screenshots end to end: "--capture", a drag on the overlay, the PNG file; key 2 copies
# only; Esc cancels and writes nothing.
. "$(dirname "$0")/lib.bash"

shots="$E2E_WORK/shots"
reset_config
write_config selection=1 output=0 directory="$(json_dir "$shots")"
start_fixture pattern_window --rect "$PATTERN_X" "$PATTERN_Y" "$PATTERN_WIDTH" "$PATTERN_HEIGHT" --title 图案
start_app --capture
wait_for 60 overlay_ready || fail "--capture did not open the overlay"
drag 250 200 450 380 || fail "the overlay did not follow the drag"
wait_for 30 has_file "$shots" 'screenshot-*.png' || fail "no screenshot was written"
wait_for 20 overlay_gone || fail "the overlay stayed"
shot=$(newest_file "$shots" 'screenshot-*.png')
screen_area "$E2E_WORK/expected.png" 200x180+250+200
same_image "$shot" "$E2E_WORK/expected.png" || fail "the saved picture differs from the screen area ($shot)"
[[ $(basename "$shot") =~ ^screenshot-[0-9]{8}-[0-9]{6}\.[0-9]{9}\.png$ ]] || fail "unexpected name $(basename "$shot")"
pass "--capture and a drag save the dragged screen area as screenshot-<stamp>.png"

# Key 2 on the overlay: copy only, although the setting says save only.
"$WINE64" "$E2E_FIXTURES/clipboard_dump.exe" --clear </dev/null >/dev/null 2>&1
rc=$(second_start --capture)
[ "$rc" = 0 ] || fail "the second start exited with $rc"
wait_for 30 overlay_ready || fail "a second start with --capture did not open the overlay"
overlay_key 2
drag 300 220 520 400 || fail "the overlay did not follow the second drag"
clipboard_has_picture() {
  "$WINE64" "$E2E_FIXTURES/clipboard_dump.exe" "$(winpath "$E2E_WORK/clip.png")" "$(winpath "$E2E_WORK/clip-dib.png")" </dev/null >/dev/null 2>&1
}
wait_for 30 clipboard_has_picture || fail "nothing reached the clipboard"
screen_area "$E2E_WORK/expected2.png" 220x180+300+220
same_image "$E2E_WORK/clip.png" "$E2E_WORK/expected2.png" || fail "the clipboard's PNG differs from the screen area"
same_image "$E2E_WORK/clip-dib.png" "$E2E_WORK/expected2.png" || fail "the clipboard's DIB differs from the screen area"
[ "$(ls "$shots" | wc -l)" = 1 ] || fail "copy only wrote a file"
pass "key 2 on the overlay copies only; the clipboard's PNG and DIB equal the screen area"

pictures_are() { [ "$(ls "$shots" | wc -l)" = "$1" ]; }

# Key 3: save and copy, for this picture only.
"$WINE64" "$E2E_FIXTURES/clipboard_dump.exe" --clear </dev/null >/dev/null 2>&1
[ "$(second_start --capture)" = 0 ] || fail "the second start for key 3 did not end cleanly"
wait_for 30 overlay_ready || fail "--capture did not open the overlay for key 3"
overlay_key 3
drag 320 240 500 420 || fail "the overlay did not follow the drag for key 3"
wait_for 30 pictures_are 2 || fail "key 3 did not save a file"
wait_for 30 clipboard_has_picture || fail "key 3 did not copy the picture"
screen_area "$E2E_WORK/expected3.png" 180x180+320+240
same_image "$(newest_file "$shots" 'screenshot-*.png')" "$E2E_WORK/expected3.png" || fail "key 3's file differs from the screen area"
same_image "$E2E_WORK/clip.png" "$E2E_WORK/expected3.png" || fail "key 3's clipboard picture differs from the screen area"
pass "key 3 saves and copies"

# Keys 3 then 1: the last key wins, save only; the clipboard is left alone.
"$WINE64" "$E2E_FIXTURES/clipboard_dump.exe" --clear </dev/null >/dev/null 2>&1
[ "$(second_start --capture)" = 0 ] || fail "the second start for key 1 did not end cleanly"
wait_for 30 overlay_ready || fail "--capture did not open the overlay for key 1"
overlay_key 3
overlay_key 1
drag 260 210 400 330 || fail "the overlay did not follow the drag for key 1"
wait_for 30 pictures_are 3 || fail "key 1 did not save a file"
# A new overlay opens only once that capture has ended, copy included.
[ "$(second_start --capture)" = 0 ] || fail "the second start after key 1 did not end cleanly"
wait_for 30 overlay_ready || fail "--capture did not open the overlay after key 1"
overlay_key Escape
wait_for 20 overlay_gone || fail "Esc did not close the overlay after key 1"
clipboard_has_picture && fail "key 1 after key 3 still copied the picture"
pass "keys 3 then 1: the last key wins and only saves"

# Esc: nothing is written, the program stays and captures again.
rc=$(second_start --capture)
wait_for 30 overlay_ready || fail "the third --capture did not open the overlay"
overlay_key Escape
wait_for 20 overlay_gone || fail "Esc did not close the overlay"
app_running || fail "the program ended"
rc=$(second_start --capture)
wait_for 30 overlay_ready || fail "after a cancel, --capture did not open the overlay again"
overlay_key Escape
wait_for 20 overlay_gone || fail "Esc did not close the second overlay"
[ "$(ls "$shots" | wc -l)" = 3 ] || fail "a cancelled capture wrote a file"
pass "Esc cancels: nothing is written and the program captures again"
