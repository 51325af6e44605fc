#!/usr/bin/env bash
# journey: with 截图后先标注 on, a region is marked up before it is saved: rectangle, arrow, typed text, numbers 1 and 2, a mosaic undone and redone; Enter saves it exactly, Esc with marks drawn outputs nothing
DPI=96
. "$(dirname "$0")/annotate.bash"
