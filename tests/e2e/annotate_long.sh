#!/usr/bin/env bash
# journey: with 截图后先标注 on, a finished long screenshot opens in its own editor window; a rectangle drawn there and Enter save the document with that rectangle and nothing else changed
. "$(dirname "$0")/lib.bash"

LONG_EDITOR="Scrollcap · 标注长截图"
shots="$E2E_WORK/shots"
reset_config
write_config directory="$(json_dir "$shots")" scroll=0 annotate=true
start_document "$E2E_WORK/truth.png"
start_app
wait_for 90 tray_has_icon || fail "no tray icon appeared"
pick_document
wait_for 120 ui_has "$LONG_EDITOR" '.role == "button" and .name == "完成"' ||
  fail "the finished long screenshot did not open in the editor"
has_file "$shots" 'scrollcap-*.png' && fail "the long screenshot went out before it was marked up"
ui_snapshot "$LONG_EDITOR" "long-editor" || fail "the editor window was not drawn"

# A rectangle of 80 × 60 on the picture, shown at its own size in the middle of the window
# (the document is narrower than the window).
read -r cx cy cw ch < <(ui_window "$LONG_EDITOR")
ax=$((cx + cw / 2 - 120)) ay=$((cy + 200))
xdotool mousemove $ax $ay mousedown 1 mousemove $((ax + 40)) $((ay + 30)) mousemove $((ax + 80)) $((ay + 60))
wait_for 10 pixel_is $((ax + 1)) $((ay + 30)) "#E53935" || fail "the rectangle did not follow the pointer"
xdotool mouseup 1
xdotool key --window "$(visible_window "$LONG_EDITOR")" Return 2>/dev/null
wait_for 30 has_file "$shots" 'scrollcap-*.png' || fail "Enter did not save the marked long screenshot"
wait_for 20 window_hidden "$LONG_EDITOR" || fail "the editor stayed after Enter"
shot=$(newest_file "$shots" 'scrollcap-*.png')
cp "$shot" "$E2E_ARTEFACTS/annotated-long.png"
[ "$(identify -format %wx%h "$shot")" = "$(identify -format %wx%h "$E2E_WORK/truth.png")" ] ||
  fail "the marked long screenshot is $(identify -format %wx%h "$shot"), the document $(identify -format %wx%h "$E2E_WORK/truth.png")"
# Everything that changed is the rectangle's outline: its box is 80 × 60.
changed=$(convert "$shot" "$E2E_WORK/truth.png" -compose difference -composite -threshold 0 -trim -format '%wx%h' info:)
[ "$changed" = "80x60" ] || fail "what changed is $changed, not the 80 × 60 rectangle"
pass "a long screenshot opens in its editor; a rectangle and Enter save the document with that rectangle only"
