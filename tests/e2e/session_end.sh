#!/usr/bin/env bash
# journey: a start clears what a killed recording left; a log-off during a long screenshot saves it before the program ends
# The session's edges. A start removes the temporary folder of a recording cut off by a
# killed program, and keeps a finished video that could not be moved into place. A
# log-off while an automatic long screenshot runs: Windows asks the program, then tells
# it the session ends; before it answers, the run is stopped, stitched and saved, and
# then the program ends.
. "$(dirname "$0")/lib.bash"

shots="$E2E_WORK/shots"
reset_config
write_config selection=0 output=0 directory="$(json_dir "$shots")" scroll=0

# MP4 boxes: length, type, body. A recording cut off has no movie header ('moov').
mp4_box() { printf "\\x00\\x00\\x00\\x$(printf %02x $((8 + ${#2})))%s%s" "$1" "$2"; }
killed="$shots/.tavrin-recording-111"
kept="$shots/.tavrin-recording-222"
mkdir -p "$killed" "$kept"
{ mp4_box ftyp isom; mp4_box mdat frames; } >"$killed/recording.mp4"
{ mp4_box ftyp isom; mp4_box mdat frames; mp4_box moov header; } >"$kept/recording.mp4"

start_document "$E2E_WORK/truth.png"
start_app
wait_for 90 tray_has_icon || fail "no tray icon appeared"
wait_for 30 test ! -e "$killed" || fail "the cut-off recording's folder was left: $(ls -A "$killed" 2>/dev/null)"
[ -s "$kept/recording.mp4" ] || fail "a finished video in a temporary folder was removed"
pass "a start removes what a killed recording left and keeps a finished video"

pick_document
# Two turns of the wheel: two frames have been taken.
wait_for 30 document_scrolled $((2 * FRAME_SCROLL)) || fail "the long screenshot did not scroll the document twice"

"$WINE64" "$E2E_FIXTURES/shell_client.exe" --end-session Scrollcap >>"$E2E_WORK/fixtures.log" 2>&1 </dev/null
rc=$?
[ "$rc" = 0 ] || fail "the session end was not answered as granted (status $rc)"
# Saved before the program answered: no waiting for the file.
has_file "$shots" 'scrollcap-*.png' || fail "the long screenshot was not saved before the session ended"
shot=$(newest_file "$shots" 'scrollcap-*.png')
height=$(identify -format '%h' "$shot")
[ "$height" -ge $((DOC_HEIGHT + FRAME_SCROLL)) ] || fail "fewer than two frames were kept ($height rows)"
document_stretch "$E2E_WORK/truth.png" 0 "$height" "$E2E_WORK/expected.png"
same_image "$shot" "$E2E_WORK/expected.png" || fail "the saved long screenshot is not the top of the document with its bars once"
wait_for 30 app_exited || fail "the program did not end with the session"
window_shown "$DOC_TITLE" || fail "the document window went away"
pass "a log-off during a long screenshot saves it ($height rows) and then ends the program"
