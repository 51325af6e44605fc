#!/usr/bin/env bash
# journey: at 144 DPI (150 %): the panel and the settings window scaled inside the screen and used by keyboard, the hint scaled, a region saved exactly, a long screenshot equal to the document
DPI=144 LONG=1
. "$(dirname "$0")/high_dpi.bash"
