#!/usr/bin/env bash
# journey: at 144 DPI (150 %), a region marked up before it is saved: strokes, text and numbers scaled for the monitor, the rest of the picture exact
DPI=144
. "$(dirname "$0")/annotate.bash"
