# Shared by the end-to-end scenarios: the real scrollcap.exe under Wine on the session's
# virtual display, driven with xdotool. Every wait polls with a deadline.
set -uo pipefail

E2E_SOURCE=${SCROLLCAP_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
E2E_EXE=${SCROLLCAP_EXE:-$E2E_SOURCE/build/win/scrollcap.exe}
# Outside ctest's session, run the calling script inside one.
if [ "${SCROLLCAP_WINE_SESSION:-}" != 1 ]; then
  exec "$E2E_SOURCE/scripts/wine-session" "$0" "$@"
fi
. "$E2E_SOURCE/scripts/wine-env"

E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/scrollcap-e2e.XXXXXX")
E2E_APP_PID=""
E2E_FIXTURE_PIDS=()
E2E_NAME=$(basename "$0" .sh)
WIN_USER_DIR="$WINEPREFIX/drive_c/users/$(whoami)"
CONFIG_DIR="$WIN_USER_DIR/AppData/Roaming/ScrollcapTool"

# Colours the program draws, as the screen shows them (src/app/desktop_theme.cpp,
# src/core/selection/overlay_pixels.h).
ACCENT="#059669"          # the theme's accent: buttons, the idle tray icon, the overlay's frame
BACKGROUND="#F7FAF9"      # the theme's window background
BORDER="#E2E8F0"          # the theme's border
HINT_BUBBLE="#17362F"     # the overlay's hint bubble
COUNTDOWN_CARD="#102822"  # the recording countdown's card
COUNTDOWN_DIM="#030709"   # a monitor dimmed during the countdown

e2e_cleanup() {
  local rc=$?
  # The screen as the failure left it, before anything is closed.
  [ $rc -ne 0 ] && import -window root "$E2E_WORK/failure.png" 2>/dev/null
  stop_app
  # The session outlives this scenario: its fixture windows must not stay for the next.
  stop_fixtures
  stop_file_managers
  if [ $rc -ne 0 ]; then
    [ -f "$E2E_WORK/failure.png" ] && echo "screen at failure: $E2E_WORK/failure.png"
    local f
    for f in "$E2E_WORK"/*.log; do
      [ -s "$f" ] && { echo "--- $(basename "$f")"; cat "$f"; }
    done
  else
    rm -rf "$E2E_WORK"
  fi
  exit $rc
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL [$E2E_NAME]: $*" >&2
  exit 1
}
pass() { echo "ok - $*"; }

# wait_for SECONDS COMMAND...: polls COMMAND until it succeeds.
wait_for() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.1
  done
}

# Starts the program in the background with ARGS; its output goes to app.log. An icon left
# in Wine's tray by a program killed earlier in the session is cleared first (Wine drops
# it once pointer input for it cannot be delivered), so the clicks of this scenario reach
# this program's icon.
start_app() {
  if tray_has_icon; then
    point_at_tray_icon sleep 0.1 mousemove_relative 2 0
    rest_pointer
    wait_for 10 tray_empty || echo "note: an earlier tray icon stays" >&2
  fi
  "$WINE64" "$E2E_EXE" "$@" >"$E2E_WORK/app.log" 2>&1 </dev/null &
  E2E_APP_PID=$!
}

# Runs a second start with ARGS and waits for it to end; prints its exit status.
second_start() {
  timeout 60 "$WINE64" "$E2E_EXE" "$@" >>"$E2E_WORK/second.log" 2>&1 </dev/null
  echo $?
}

app_running() { kill -0 "$E2E_APP_PID" 2>/dev/null; }
# Ends the program (as the system would on a crash) and the fixture windows.
stop_app() {
  [ -n "$E2E_APP_PID" ] || return 0
  kill "$E2E_APP_PID" 2>/dev/null
  wait "$E2E_APP_PID" 2>/dev/null
  E2E_APP_PID=""
}
stop_fixtures() {
  local pid
  for pid in "${E2E_FIXTURE_PIDS[@]}"; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  E2E_FIXTURE_PIDS=()
}
app_exited() { ! app_running; }
# Folder windows of this Wine prefix: Wine's explorer with a path (not the desktop's), as
# process ids. Only the program opens them; those already there when this journey began
# belong to someone else.
file_manager_pids() {
  local pid
  for pid in $(pgrep -u "$(id -u)" -f 'explorer\.exe (/select|[A-Za-z]:)'); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    [[ " ${E2E_FOREIGN_FILE_MANAGERS:-} " == *" $pid "* ]] || echo "$pid"
  done
}
E2E_FOREIGN_FILE_MANAGERS=$(file_manager_pids | tr '\n' ' ')
stop_file_managers() {
  local pid
  for pid in $(file_manager_pids); do kill "$pid" 2>/dev/null; done
  return 0
}

visible_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
window_shown() { [ -n "$(visible_window "$1")" ]; }
window_hidden() { [ -z "$(visible_window "$1")" ]; }

# window_geometry WINDOW: "X Y WIDTH HEIGHT" of the window on the screen.
window_geometry() {
  [ -n "$1" ] || return 1
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)"
  [ -n "${X:-}" ] || return 1
  echo "$X $Y $WIDTH $HEIGHT"
}
# point_in WINDOW DX DY [XDOTOOL-COMMAND...]: the pointer DX,DY from the window's top-left
# corner, then the xdotool commands in the same call (so that their timing is input's).
point_in() {
  local x y rest
  read -r x y rest < <(window_geometry "$1") || return 1
  xdotool mousemove $((x + $2)) $((y + $3)) "${@:4}"
}
# click_at X Y [BUTTON]: a click at the screen point (button 1 unless BUTTON), pressed and
# released as a person does.
click_at() { xdotool mousemove "$1" "$2" mousedown "${3:-1}" sleep 0.15 mouseup "${3:-1}"; }
# click_in WINDOW DX DY [BUTTON]: a click DX,DY from the window's top-left corner.
click_in() {
  local x y rest
  read -r x y rest < <(window_geometry "$1") || return 1
  click_at $((x + $2)) $((y + $3)) "${4:-1}"
}
# The pointer off the tray icon (its tooltip stays away) and off the fixture windows.
rest_pointer() { xdotool mousemove 640 700; }

tray_window() { xdotool search --onlyvisible --name '^Wine System Tray$' 2>/dev/null | head -n1; }
# The first icon of Wine's stand-alone tray sits in its leftmost 20 pixels.
TRAY_ICON_SIZE=20
# point_at_tray_icon [XDOTOOL-COMMAND...]: the pointer on the middle of our icon, then the
# commands.
point_at_tray_icon() { point_in "$(tray_window)" $((TRAY_ICON_SIZE / 2)) $((TRAY_ICON_SIZE / 2)) "$@"; }
# press_tray_icon BUTTON: 1 left, 3 right; the pointer stays on the icon.
press_tray_icon() { click_in "$(tray_window)" $((TRAY_ICON_SIZE / 2)) $((TRAY_ICON_SIZE / 2)) "$1"; }
tray_has_icon() {
  local x y w h
  read -r x y w h < <(window_geometry "$(tray_window)") || return 1
  # A green pixel of the idle icon (ACCENT) inside the first icon cell.
  local pixels
  pixels=$(import -window root -crop "${TRAY_ICON_SIZE}x$TRAY_ICON_SIZE+$x+$y" +repage -depth 8 txt:- 2>/dev/null) || return 1
  [[ $pixels == *"$ACCENT"* ]]
}
tray_empty() { ! tray_has_icon; }
# tray_click BUTTON: 1 left, 3 right. Pressed and released as a person does, then the
# pointer leaves the icon so that its tooltip stays away.
tray_click() {
  press_tray_icon "$1"
  rest_pointer
}

# The program's open pop-up menu: its unnamed visible window.
menu_window() {
  local w
  for w in $(xdotool search --onlyvisible --class '^scrollcap.exe$' 2>/dev/null); do
    [ -z "$(xdotool getwindowname "$w" 2>/dev/null)" ] && { echo "$w"; return 0; }
  done
  return 1
}
menu_open() { [ -n "$(menu_window)" ]; }

reset_config() { rm -rf "$CONFIG_DIR"; }

E2E_BUILD=${SCROLLCAP_BUILD:-$E2E_SOURCE/build/win}
E2E_FIXTURES="$E2E_BUILD/tests/fixtures"

# The Windows name of a Unix path (Wine maps / to Z:).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# write_config KEY=VALUE...: a settings file with the defaults except the given keys;
# string values are passed already quoted as JSON.
write_config() {
  local selection=0 output=0 directory='""' scroll=0 switches="" kv
  for kv in "$@"; do
    case $kv in
      selection=*) selection=${kv#*=} ;;
      output=*) output=${kv#*=} ;;
      directory=*) directory=${kv#*=} ;;
      scroll=*) scroll=${kv#*=} ;;
      annotate=*) switches+=", \"Annotate\": ${kv#*=}" ;;
    esac
  done
  mkdir -p "$CONFIG_DIR"
  cat >"$CONFIG_DIR/settings.json" <<JSON
{"selection": $selection, "output": $output, "directory": $directory, "screenshotKey": "Ctrl+Alt+L",
 "scrollcapKey": "Ctrl+Alt+S", "videoKey": "Ctrl+Alt+R", "videoFPS": 15, "scroll": $scroll$switches}
JSON
}
# A JSON string of a Unix directory's Windows name.
json_dir() { local w; w=$(winpath "$1"); printf '"%s"' "${w//\\/\\\\}"; }

# start_fixture NAME ARGS...: a fixture program in the background.
start_fixture() {
  local name=$1
  shift
  "$WINE64" "$E2E_FIXTURES/$name.exe" "$@" >>"$E2E_WORK/fixtures.log" 2>&1 </dev/null &
  E2E_FIXTURE_PIDS+=($!)
}

# The fixture windows where the journeys put them (tests/fixtures). scroll_document is a
# popup: a toolbar, the viewport onto the page, a status bar, top to bottom.
DOC_TITLE="文档 - 滚动测试"
DOC_X=100 DOC_Y=60 DOC_WIDTH=400 DOC_HEIGHT=600
DOC_TOOLBAR=48 DOC_STATUS_BAR=28
DOC_VIEWPORT_TOP=$((DOC_Y + DOC_TOOLBAR))
DOC_VIEWPORT=$((DOC_HEIGHT - DOC_TOOLBAR - DOC_STATUS_BAR))  # page rows shown
DOC_NOTCH=40                                                 # page rows a wheel notch scrolls
# Page rows a long screenshot scrolls between frames: 7 notches of the wheel (capture_loop.h).
FRAME_SCROLL=$((7 * DOC_NOTCH))
# The text column the long-screenshot journeys drag as a region: 350 wide from x 20, as
# high as the viewport; X0 Y0 X1 Y1 on the screen.
DOC_COLUMN_X=20 DOC_COLUMN_WIDTH=350
DOC_COLUMN=($((DOC_X + DOC_COLUMN_X)) "$DOC_VIEWPORT_TOP"
  $((DOC_X + DOC_COLUMN_X + DOC_COLUMN_WIDTH)) $((DOC_VIEWPORT_TOP + DOC_VIEWPORT)))
# pattern_window where the screenshot journeys put it.
PATTERN_X=200 PATTERN_Y=150 PATTERN_WIDTH=400 PATTERN_HEIGHT=300

# start_document TRUTH [ARGS...]: the scrolling document window at DOC_X,DOC_Y, an
# article unless ARGS say otherwise, up and with its ground truth written to TRUTH.
start_document() {
  local truth=$1
  shift
  rm -f "$E2E_WORK/position"
  start_fixture scroll_document --doc article --rect "$DOC_X" "$DOC_Y" "$DOC_WIDTH" "$DOC_HEIGHT" "$@" --truth "$(winpath "$truth")" \
    --position "$(winpath "$E2E_WORK/position")"
  wait_for 60 window_shown "$DOC_TITLE" || fail "the document window did not appear"
  wait_for 20 test -s "$truth" || fail "the document wrote no ground truth"
}

# document_scrolled ROWS: the document window has scrolled at least ROWS page rows. A
# long screenshot turns the wheel only after taking a frame, so twice FRAME_SCROLL means
# two frames are taken; unlike a look at the screen, this stays true while the run goes on,
# however late the check comes.
document_scrolled() { [ "$(cat "$E2E_WORK/position" 2>/dev/null || echo -1)" -ge "$1" ]; }

# document_stretch TRUTH FIRST HEIGHT OUT: a long screenshot HEIGHT rows high of the
# document TRUTH from page row FIRST, as it should be: the toolbar, the page rows, the
# status bar, each once.
document_stretch() {
  local total
  total=$(identify -format '%h' "$1")
  convert "$1" -crop "${DOC_WIDTH}x$DOC_TOOLBAR+0+0" +repage \
    \( "$1" -crop "${DOC_WIDTH}x$(($3 - DOC_TOOLBAR - DOC_STATUS_BAR))+0+$((DOC_TOOLBAR + $2))" +repage \) \
    \( "$1" -crop "${DOC_WIDTH}x$DOC_STATUS_BAR+0+$((total - DOC_STATUS_BAR))" +repage \) -append "$4"
}

# screen_pixel X Y: the colour at a screen point as #rrggbb.
screen_pixel() {
  import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-Fa-f]\{6\}' | head -n1
}
pixel_is() { [ "$(screen_pixel "$1" "$2")" = "$3" ]; }

overlay_shown() { window_shown "Scrollcap · 选择范围"; }
# Keys for the overlay, sent to its window. Without a window manager the X focus can stay
# on a window that had it before (the overlay is full-screen, which Wine leaves to a
# window manager to focus), so keys typed "at the display" may not reach it.
overlay_key() { xdotool key --window "$(visible_window "Scrollcap · 选择范围")" "$@" 2>/dev/null; }
# The overlay is up and painted, so a press reaches it: its hint bubble sits near the top
# of the middle of the pointer's monitor (640,24 on the one-monitor display, or X Y),
# starting 22 pixels below the work area's top at 96 DPI, and scaled with the DPI.
overlay_ready() { overlay_shown && pixel_is "${1:-640}" "${2:-$((22 * E2E_DPI / 96 + 2))}" "$HINT_BUBBLE"; }

# The DPI the program starts with (Windows' "scale" setting: 144 is 150 %, 192 is 200 %).
E2E_DPI=96
set_dpi() {
  "$WINE64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f </dev/null >/dev/null 2>&1 ||
    fail "could not set the DPI to $1"
  E2E_DPI=$1
}
overlay_gone() { ! overlay_shown; }

# The editor on a screenshot (the Annotate setting), and keys sent to its window.
EDITOR="Scrollcap · 标注"
editor_shown() { window_shown "$EDITOR"; }
editor_gone() { ! editor_shown; }
editor_key() { xdotool key --window "$(visible_window "$EDITOR")" "$@" 2>/dev/null; }
# The editor is up with its toolbar, which screen readers can reach.
editor_ready() { editor_shown && ui_has "$EDITOR" '.role == "button" and .name == "完成"'; }

# drag X0 Y0 X1 Y1 on the overlay: the overlay reads the pointer when it handles each
# message, so every step waits until the overlay has drawn the effect of the one before.
drag() {
  xdotool mousemove "$1" "$2"
  xdotool mousedown 1
  xdotool mousemove $(($1 + 12)) $(($2 + 12))
  wait_for 20 pixel_is "$1" "$2" "$ACCENT" || return 1
  xdotool mousemove "$3" "$4"
  wait_for 20 pixel_is $(($3 - 1)) $(($4 - 1)) "$ACCENT" || return 1
  xdotool mouseup 1
}

# newest_file DIR PATTERN: the newest matching file's path, or nothing.
newest_file() { ls -t "$1"/$2 2>/dev/null | head -n1; }
has_file() { [ -n "$(newest_file "$1" "$2")" ]; }

# same_image A B: the two pictures have the same size and the same pixels.
same_image() {
  local diff
  diff=$(compare -metric AE "$1" "$2" null: 2>&1) || true
  [ "$diff" = 0 ]
}
# The screen's WxH+X+Y area as a PNG.
screen_area() { import -window root -crop "$2" +repage "$1"; }

# screen_shows PICTURE WxH+X+Y LEFT TOP: the screen's area shows PICTURE's rectangle of
# the same size at LEFT,TOP (a document's ground truth scrolled to a row, say).
screen_shows() {
  convert "$1" -crop "${2%%+*}+$3+$4" +repage "$E2E_WORK/want.png"
  screen_area "$E2E_WORK/now.png" "$2"
  same_image "$E2E_WORK/now.png" "$E2E_WORK/want.png"
}

# stopped_column_scrollcap SHOT TRUTH: SHOT is a long screenshot of scroll_document's
# text column (DOC_COLUMN, from the top of the content) that kept at least two turns of
# the wheel and was stopped before the end of the document TRUTH.
stopped_column_scrollcap() {
  local height full
  height=$(identify -format '%h' "$1")
  full=$(($(identify -format '%h' "$2") - DOC_TOOLBAR - DOC_STATUS_BAR))
  [ "$height" -ge $((DOC_VIEWPORT + FRAME_SCROLL)) ] || fail "fewer than two frames were kept ($height rows)"
  [ "$height" -lt "$full" ] || fail "the run was not stopped early ($height rows of $full)"
  convert "$2" -crop "${DOC_COLUMN_WIDTH}x${height}+$DOC_COLUMN_X+$DOC_TOOLBAR" +repage "$E2E_WORK/expected-long.png"
  same_image "$1" "$E2E_WORK/expected-long.png" || fail "the stopped long screenshot is not the top of the document"
}

# Opens the tray menu with a right-click on the icon and waits for it; the pointer stays
# on the icon meanwhile, since the menu opens where the pointer is.
open_tray_menu() {
  press_tray_icon 3
  wait_for 20 menu_open
}
# The tray menu as src/app/app_state.cpp builds it, top to bottom; "-" is its separator.
# The journeys keep the video shortcut Ctrl+Alt+R, which the recording item shows.
TRAY_MENU=("截图" "长截图 / 停止长截图" "录屏 (Ctrl+Alt+R)" "贴图" "设置…" "打开保存目录" - "退出")
# With pins on the screen it can close them all.
TRAY_MENU_WITH_PINS=("截图" "长截图 / 停止长截图" "录屏 (Ctrl+Alt+R)" "贴图" "关闭全部贴图" "设置…" "打开保存目录" - "退出")
# A pin's menu.
PIN_MENU=("复制" "保存" "标注" "原始大小" - "关闭" "关闭全部贴图")
# Wine's pop-up menu: margin rows above the first item and below the last, the rows of a
# separator; its items share one height, which follows from the menu's own height.
MENU_MARGIN=3 MENU_SEPARATOR=9
# click_menu_item TEXT [ENTRY...]: clicks the middle of item TEXT of the open menu, whose
# entries are the ENTRYs (the tray menu's, TRAY_MENU, when none are given). A menu whose
# height does not fit its entries is not clicked at all: a wrong item would be.
click_menu_item() {
  local w x y width height entry items=0 separators=0 text=$1
  shift
  local entries=("$@")
  [ ${#entries[@]} -gt 0 ] || entries=("${TRAY_MENU[@]}")
  w=$(menu_window) || return 1
  read -r x y width height < <(window_geometry "$w") || return 1
  for entry in "${entries[@]}"; do
    if [ "$entry" = - ]; then separators=$((separators + 1)); else items=$((items + 1)); fi
  done
  local rows=$((height - 2 * MENU_MARGIN - separators * MENU_SEPARATOR))
  if [ $((rows % items)) != 0 ]; then
    echo "the menu's $height rows do not hold ${#entries[@]} entries" >&2
    return 1
  fi
  local item=$((rows / items)) top=$MENU_MARGIN
  for entry in "${entries[@]}"; do
    [ "$entry" = "$text" ] && { click_in "$w" 40 $((top + item / 2)); return; }
    if [ "$entry" = - ]; then top=$((top + MENU_SEPARATOR)); else top=$((top + item)); fi
  done
  echo "the menu has no item $text" >&2
  return 1
}

# choose_menu_item TEXT ENTRY...: picks item TEXT of the open menu, whose entries are the
# ENTRYs, with the keyboard as a person does: Down once for each item up to it (a
# separator is passed over), then Enter. Unlike a click it needs no item's height. The
# keys go where the pointer is, which rests on the menu's top edge, above its first item.
choose_menu_item() {
  local w x y width height text=$1 n=0 entry
  shift
  w=$(menu_window) || return 1
  read -r x y width height < <(window_geometry "$w") || return 1
  xdotool mousemove $((x + 10)) $((y + 1))
  for entry in "$@"; do
    [ "$entry" = - ] && continue
    n=$((n + 1))
    if [ "$entry" = "$text" ]; then
      xdotool key $(for _ in $(seq $n); do printf 'Down '; done) Return
      return
    fi
  done
  echo "the menu has no item $text" >&2
  return 1
}

# The program's windows are read as a screen reader reads them (accessible_dump: the
# accessible tree of a window by its title, with roles, names, values, states and screen
# rectangles), so a scenario finds elements as a user who cannot see them would.
E2E_UI="$E2E_WORK/ui"
mkdir -p "$E2E_UI"
# Pictures a person can look at after the run.
E2E_ARTEFACTS="$E2E_BUILD/tests/e2e/artefacts"
mkdir -p "$E2E_ARTEFACTS"

# ui_read TITLE: the accessible tree of window TITLE, read now, in $E2E_UI/TITLE.json.
ui_read() {
  "$WINE64" "$E2E_FIXTURES/accessible_dump.exe" "$1" "$(winpath "$E2E_UI/$1.json")" </dev/null >/dev/null 2>&1
}
# ui_query TITLE FILTER: the first element of window TITLE matching the jq FILTER (fields:
# role, name, value, description, action, rect, disabled, focused, checked, selected,
# offscreen; a choice also has choice and segments).
ui_query() {
  ui_read "$1" || return 1
  jq -ce "first(.elements[] | select($2))" "$E2E_UI/$1.json" 2>/dev/null
}
# ui_act TITLE NAME: the default action of the element named NAME, as a screen reader's
# "activate" does it.
ui_act() {
  "$WINE64" "$E2E_FIXTURES/accessible_dump.exe" "$1" "$(winpath "$E2E_UI/$1.json")" "$2" </dev/null >/dev/null 2>&1
}
ui_has() { ui_query "$@" >/dev/null; }
# ui_click TITLE FILTER: a click in the middle of the element, pressed and released as a
# person does.
ui_click() {
  local e x y
  e=$(ui_query "$1" "$2") || return 1
  read -r x y < <(jq -r '"\(.rect[0] + (.rect[2] / 2 | floor)) \(.rect[1] + (.rect[3] / 2 | floor))"' <<<"$e")
  click_at "$x" "$y"
}
# ui_pick TITLE NAME INDEX: clicks option INDEX (0 = first) of the choice NAME.
ui_pick() {
  local e x y
  e=$(ui_query "$1" ".choice != null and .name == \"$2\"") || return 1
  read -r x y < <(jq -r ".segments[$3] | \"\(.[0] + (.[2] / 2 | floor)) \(.[1] + (.[3] / 2 | floor))\"" <<<"$e")
  click_at "$x" "$y"
}
# ui_rect TITLE FILTER: "X Y W H" of the element.
ui_rect() { ui_query "$1" "$2" | jq -r '.rect | map(tostring) | join(" ")'; }
# ui_window TITLE: "X Y W H" of the window's client area.
ui_window() { ui_read "$1" && jq -r '.window | map(tostring) | join(" ")' "$E2E_UI/$1.json"; }
# ui_snapshot TITLE NAME: the window's client area saved as an artefact NAME.png, once it
# shows a drawn window (more than a few colours) rather than an empty area.
ui_snapshot() {
  local x y w h deadline=$((SECONDS + 20))
  read -r x y w h < <(ui_window "$1") || return 1
  until screen_area "$E2E_ARTEFACTS/$2.png" "${w}x${h}+$x+$y" &&
    [ "$(convert "$E2E_ARTEFACTS/$2.png" -format %k info:)" -gt 40 ]; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.2
  done
}

# The panel, its title, freshly opened from the tray icon. An open panel is first closed
# with Esc: another window taking the focus (a folder window, say) may hide it at any
# moment, and a click on the icon of an open panel would hide it too.
PANEL=Scrollcap
open_panel() {
  if window_shown "$PANEL"; then
    xdotool key --window "$(visible_window "$PANEL")" Escape 2>/dev/null
    wait_for 20 window_hidden "$PANEL" || fail "Esc did not hide the panel"
  fi
  tray_click 1
  # A click on Wine's stand-alone tray on Xvfb has been seen to go unanswered, rarely and
  # not reproducibly; a person clicks again, and so do we, leaving a note and a picture.
  if ! wait_for 8 window_shown "$PANEL"; then
    echo "note: the tray click was not answered; clicking again" >&2
    screen_area "$E2E_ARTEFACTS/unanswered-tray-click.png" 200x40+0+0 2>/dev/null
    tray_click 1
  fi
  wait_for 20 window_shown "$PANEL" || fail "a tray click did not open the panel"
  wait_for 20 ui_has "$PANEL" '.role == "button" and .name == "截图"' || fail "the panel shows no 截图 button"
}
# status_is TEXT: the panel's status line reads TEXT exactly.
status_is() { ui_has "$PANEL" ".role == \"text\" and .name == \"$1\""; }

# pick_document: the tray menu's 长截图, then a click on the highlighted document window.
pick_document() {
  open_tray_menu || fail "a right-click did not open the tray menu"
  click_menu_item "长截图 / 停止长截图" || fail "the tray menu has no 长截图"
  wait_for 30 overlay_ready || fail "the menu entry did not open the overlay"
  local doc
  doc=$(visible_window "$DOC_TITLE")
  point_in "$doc" $((DOC_WIDTH / 2)) $((DOC_HEIGHT / 2))
  wait_for 20 pixel_is "$DOC_X" "$DOC_Y" "$ACCENT" || fail "the document window was not highlighted"
  click_in "$doc" $((DOC_WIDTH / 2)) $((DOC_HEIGHT / 2))
  wait_for 20 overlay_gone || fail "the overlay stayed"
}
