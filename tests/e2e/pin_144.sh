#!/usr/bin/env bash
# journey: at 144 DPI (150 %), a pin is still one picture pixel to one screen pixel, zoomed, see-through, saved and pinned again from the clipboard
DPI=144
. "$(dirname "$0")/pin.bash"
