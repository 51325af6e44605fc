#!/usr/bin/env bash
# journey: at 192 DPI (200 %): the panel and the settings window scaled inside the screen and used by keyboard, the hint scaled, a region saved exactly
DPI=192 LONG=0
. "$(dirname "$0")/high_dpi.bash"
