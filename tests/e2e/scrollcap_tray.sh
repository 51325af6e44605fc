#!/usr/bin/env bash
# journey: a long screenshot from the tray menu of the document window equals the whole document
# A long screenshot started from the tray menu, of a real scrolling window picked on the
# overlay: the saved picture equals the document the window shows.
. "$(dirname "$0")/lib.bash"

shots="$E2E_WORK/shots"
reset_config
write_config selection=0 output=0 directory="$(json_dir "$shots")" scroll=0
start_document "$E2E_WORK/truth.png"
start_app
wait_for 90 tray_has_icon || fail "no tray icon appeared"

pick_document
wait_for 90 has_file "$shots" 'scrollcap-*.png' || fail "no long screenshot was written"
shot=$(newest_file "$shots" 'scrollcap-*.png')
same_image "$shot" "$E2E_WORK/truth.png" || fail "the long screenshot differs from the document ($shot)"
pass "a long screenshot from the tray menu equals the whole document with its bars once"
