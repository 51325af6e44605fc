#!/usr/bin/env bash
# journey: the screenshot shortcut in region mode; the scrollcap shortcut starts a long screenshot and stops it
# The global shortcuts of the running program: the screenshot shortcut opens the overlay
# and a drag saves the area; the scrollcap shortcut starts a long screenshot of a dragged
# region and, pressed again during the run, stops it and saves what was collected.
. "$(dirname "$0")/lib.bash"

shots="$E2E_WORK/shots"
reset_config
write_config selection=1 output=0 directory="$(json_dir "$shots")" scroll=0
start_document "$E2E_WORK/truth.png"
start_app
wait_for 90 tray_has_icon || fail "no tray icon appeared"

# The user works in the document window: a click on its status bar makes it active, so
# the display hands the keys to the session.
click_status_bar() { click_in "$(visible_window "$DOC_TITLE")" $((DOC_WIDTH / 2)) $((DOC_HEIGHT - 10)); }
click_status_bar
xdotool key ctrl+alt+l
wait_for 30 overlay_ready || fail "Ctrl+Alt+L did not open the overlay"
drag 150 120 350 300 || fail "the overlay did not follow the drag"
wait_for 30 has_file "$shots" 'screenshot-*.png' || fail "no screenshot was written"
screen_area "$E2E_WORK/expected.png" 200x180+150+120
same_image "$(newest_file "$shots" 'screenshot-*.png')" "$E2E_WORK/expected.png" || fail "the picture differs from the screen"
pass "Ctrl+Alt+L opens the overlay and a drag saves the area"

# The scrolled part of the document, dragged as a region.
click_status_bar
xdotool key ctrl+alt+s
wait_for 30 overlay_ready || fail "Ctrl+Alt+S did not open the overlay"
drag "${DOC_COLUMN[@]}" || fail "the overlay did not follow the region drag"
# Two turns of the wheel in: two frames are taken.
wait_for 20 overlay_gone || fail "the overlay stayed"
wait_for 30 document_scrolled $((2 * FRAME_SCROLL)) || fail "the long screenshot did not scroll the document twice"
xdotool key ctrl+alt+s
wait_for 60 has_file "$shots" 'scrollcap-*.png' || fail "stopping the long screenshot saved nothing"
shot=$(newest_file "$shots" 'scrollcap-*.png')
stopped_column_scrollcap "$shot" "$E2E_WORK/truth.png"
height=$(identify -format '%h' "$shot")
pass "Ctrl+Alt+S again stops the long screenshot and saves the $height rows collected"
