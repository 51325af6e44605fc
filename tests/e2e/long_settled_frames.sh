#!/usr/bin/env bash
# journey: long screenshots scrolled by hand at a slow, a brisk and a fast pace over a window that paints late equal the document
# A manual long screenshot grabs the window while the user turns the wheel. A window that
# paints the rows a scroll uncovers a moment later (as real programs do) shows, for that
# moment, the rows a notch higher there: such a frame must not be stitched in.
. "$(dirname "$0")/lib.bash"

shots="$E2E_WORK/shots"
LAG=40     # ms the document takes to paint what a scroll uncovers
NOTCH=100  # page rows a notch scrolls: more than a seam reaches into, so a late row would show

# notches COUNT GAP: COUNT wheel notches down over the document, GAP seconds apart.
notches() {
  local i
  for ((i = 0; i < $1; i++)); do
    xdotool click 5
    sleep "$2"
  done
}

# One run: flicks of NOTCHES notches GAP seconds apart, REST seconds between flicks, then
# Enter; the picture must be the document from some notch on, with its bars once.
run_at_pace() {
  local label=$1 flicks=$2 per=$3 gap=$4 rest=$5 truth="$E2E_WORK/truth-$1.png"
  stop_app
  stop_fixtures
  rm -rf "$shots"
  write_config directory="$(json_dir "$shots")" scroll=2
  start_document "$truth" --paint-lag "$LAG" --notch "$NOTCH"
  start_app
  wait_for 90 tray_has_icon || fail "no tray icon appeared"
  pick_document
  point_in "$(visible_window "$DOC_TITLE")" $((DOC_WIDTH / 2)) $((DOC_HEIGHT / 2))
  local flick
  for ((flick = 0; flick < flicks; flick++)); do
    notches "$per" "$gap"
    sleep "$rest"
  done
  local scrolled=$((flicks * per * NOTCH))
  wait_for 20 document_scrolled "$scrolled" || fail "$label: the document did not scroll $scrolled rows"
  # The document has painted its last scroll when the screen shows it.
  wait_for 20 screen_shows "$truth" "${DOC_WIDTH}x$DOC_VIEWPORT+$DOC_X+$DOC_VIEWPORT_TOP" 0 $((DOC_TOOLBAR + scrolled)) ||
    fail "$label: the document did not show its last scroll"
  # An Enter before the run has begun goes to the document and stops nothing: press again.
  local presses=0
  until has_file "$shots" 'scrollcap-*.png'; do
    [ $presses -lt 5 ] || fail "$label: Enter did not end the manual long screenshot"
    xdotool key --window "$(visible_window "$DOC_TITLE")" Return 2>/dev/null
    presses=$((presses + 1))
    wait_for 10 has_file "$shots" 'scrollcap-*.png'
  done
  wait_for 20 eval '[ "$(identify -format %h "$(newest_file "$shots" "scrollcap-*.png")" 2>/dev/null)" -gt 0 ]' ||
    fail "$label: the long screenshot cannot be read"
  local shot height offset matched=""
  shot=$(newest_file "$shots" 'scrollcap-*.png')
  height=$(identify -format '%h' "$shot")
  [ "$height" -gt "$DOC_HEIGHT" ] || fail "$label: the long screenshot has one frame only ($height rows)"
  for offset in $(seq 0 "$NOTCH" "$scrolled"); do
    document_stretch "$truth" "$offset" "$height" "$E2E_WORK/expected.png"
    same_image "$shot" "$E2E_WORK/expected.png" && matched=$offset && break
  done
  if [ -z "$matched" ]; then
    cp "$shot" "$E2E_ARTEFACTS/unsettled-$label.png" 2>/dev/null
    fail "$label: the long screenshot ($height rows) is not a stretch of the document: a frame was taken mid-repaint (kept as unsettled-$label.png)"
  fi
  pass "$label pace: the picture is the document from row $matched, $height rows, with no row painted late"
}

# label flicks notches-per-flick seconds-between-notches seconds-between-flicks
run_at_pace slow 4 1 0 0.8
run_at_pace brisk 6 2 0.1 0.5
run_at_pace fast 6 2 0.04 0.35
run_at_pace fast-again 6 2 0.04 0.35
