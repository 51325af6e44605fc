#!/usr/bin/env bash
# journey: a marked-up region pinned with Ctrl+T shows at its place pixel for pixel; the wheel doubles it, Ctrl and the wheel make it see-through; its menu saves the picture and copies it; the pin shortcut pins the clipboard's picture; two pins at once, 关闭全部贴图, Esc
DPI=96
. "$(dirname "$0")/pin.bash"
