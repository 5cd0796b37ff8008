#!/usr/bin/env bash
# Draws the client's icons (32x32 PNG: a coloured rounded tile with a short
# label). Run by hand when the art changes; the PNGs are committed.
set -euo pipefail
cd "$(dirname "$0")"
tile() {  # name colour label
  convert -size 32x32 xc:none -fill "$2" -draw "roundrectangle 1,1 30,30 6,6" \
    -fill white -font DejaVu-Sans-Bold -pointsize "${4:-14}" -gravity center \
    -annotate +0+0 "$3" -strip "$1.png"
}
tile phone '#2e7d32' 'K' 20
tile exit '#c62828' 'X'
tile status1 '#607d8b' '1'
tile status2 '#607d8b' '2'
tile minimize '#546e7a' '_'
tile address '#1565c0' 'A'
tile history '#6a1b9a' 'H'
tile voicepage '#00838f' 'V'
tile dial '#2e7d32' '#'
tile settings '#455a64' 'S'
tile autoreject '#b71c1c' 'R'
tile manner '#ef6c00' 'M'
tile calling '#2e7d32' '>>' 11
tile confirm '#f9a825' '?'
tile disconnect '#c62828' 'E'
tile message '#1565c0' 'T'
tile voice '#00838f' 'V'
tile answer '#2e7d32' 'OK' 11
tile hold '#ef6c00' '||' 12
tile forward '#1565c0' '->' 11
tile volume '#455a64' '+-' 11
tile missed '#c62828' '!'
tile record '#c62828' 'o' 18
tile stop '#37474f' '[]' 11
tile play '#2e7d32' '|>' 11
tile banner1 '#90a4ae' 'a' 12
tile banner2 '#90a4ae' 'b' 12
tile banner3 '#90a4ae' 'c' 12
tile banner4 '#90a4ae' 'd' 12
convert -size 91x16 xc:none -fill '#2e7d32' -draw "roundrectangle 0,0 90,15 4,4" \
  -fill white -font DejaVu-Sans-Bold -pointsize 10 -gravity center -annotate +0+0 'Orvik VoIP' \
  -strip bannerwide.png
