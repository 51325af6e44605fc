#!/usr/bin/env bash
# journey: long screenshots upward from the bottom, by hand with the wheel and downward, the last two ended by Enter, equal the document
# The other scroll modes on a real window: "自动向上" from the bottom of the document gives
# the whole document; "手动向下" takes what the user scrolls to with the wheel and ends on
# Enter, giving the top of the document with the bars once; "自动向下" ended by Enter keeps
# what it collected so far.
. "$(dirname "$0")/lib.bash"

shots="$E2E_WORK/shots"

# begin_run SCROLL TRUTH [FIXTURE ARGS...]: a fresh document window writing its ground
# truth to TRUTH, the program started with scroll mode SCROLL, and the document picked.
begin_run() {
  local scroll=$1 truth=$2
  shift 2
  stop_app
  stop_fixtures
  rm -rf "$shots"
  write_config directory="$(json_dir "$shots")" scroll="$scroll"
  start_document "$truth" "$@"
  start_app
  wait_for 90 tray_has_icon || fail "no tray icon appeared"
  pick_document
}

# --- automatic, upward, from the bottom ---
reset_config
begin_run 1 "$E2E_WORK/truth.png" --bottom
wait_for 90 has_file "$shots" 'scrollcap-*.png' || fail "the upward long screenshot was not written"
same_image "$(newest_file "$shots" 'scrollcap-*.png')" "$E2E_WORK/truth.png" || fail "the upward long screenshot differs from the document"
pass "自动向上 from the bottom gives the whole document with its bars once"

# --- by hand, downward, ended by Enter ---
begin_run 2 "$E2E_WORK/truth2.png"
# Six flicks of the wheel, three notches each, waiting for the page to show each as a
# user would before going on.
flick_rows=$((3 * DOC_NOTCH))
scrolled=$((6 * flick_rows))
for flick in 1 2 3 4 5 6; do
  point_in "$(visible_window "$DOC_TITLE")" $((DOC_WIDTH / 2)) $((DOC_HEIGHT / 2)) click --repeat 3 --delay 30 5
  wait_for 20 screen_shows "$E2E_WORK/truth2.png" "${DOC_WIDTH}x$DOC_VIEWPORT+$DOC_X+$DOC_VIEWPORT_TOP" 0 $((DOC_TOOLBAR + flick * flick_rows)) ||
    fail "the document did not scroll to flick $flick"
done
xdotool key --window "$(visible_window "$DOC_TITLE")" Return 2>/dev/null
wait_for 60 has_file "$shots" 'scrollcap-*.png' || fail "Enter did not end the manual long screenshot"
shot=$(newest_file "$shots" 'scrollcap-*.png')
height=$(identify -format '%h' "$shot")
# The run takes its first frame a moment after the pick, and Enter ends it at once: it
# holds what was on screen from some notch to another, so it must be the document with
# its bars once from one of those positions, longer than a single frame.
[ "$height" -gt "$DOC_HEIGHT" ] && [ "$height" -le $((DOC_HEIGHT + scrolled)) ] ||
  fail "the manual long screenshot has $height rows for one frame and $scrolled rows scrolled"
matched=""
for offset in $(seq 0 "$DOC_NOTCH" $((scrolled - DOC_NOTCH))); do
  document_stretch "$E2E_WORK/truth2.png" "$offset" "$height" "$E2E_WORK/expected2.png"
  same_image "$shot" "$E2E_WORK/expected2.png" && matched=$offset && break
done
[ -n "$matched" ] || fail "the manual long screenshot is not a stretch of the document with its bars once"
pass "手动向下 takes what the wheel showed (from row $matched, $height rows) and ends on Enter"

# --- automatic, downward, ended by Enter ---
begin_run 0 "$E2E_WORK/truth3.png"
# Two turns of the wheel: two frames have been taken.
wait_for 30 document_scrolled $((2 * FRAME_SCROLL)) || fail "the automatic long screenshot did not scroll the document twice"
xdotool key --window "$(visible_window "$DOC_TITLE")" Return 2>/dev/null
wait_for 60 has_file "$shots" 'scrollcap-*.png' || fail "Enter did not end the automatic long screenshot"
shot=$(newest_file "$shots" 'scrollcap-*.png')
height=$(identify -format '%h' "$shot")
total=$(identify -format '%h' "$E2E_WORK/truth3.png")
[ "$height" -ge $((DOC_HEIGHT + FRAME_SCROLL)) ] || fail "fewer than two frames were kept ($height rows)"
[ "$height" -lt "$total" ] || fail "the run was not ended early by Enter ($height rows of $total)"
document_stretch "$E2E_WORK/truth3.png" 0 "$height" "$E2E_WORK/expected3.png"
same_image "$shot" "$E2E_WORK/expected3.png" || fail "the long screenshot ended by Enter is not the top of the document with its bars once"
pass "自动向下 ended by Enter saves the top of the document ($height rows) with its bars once"
