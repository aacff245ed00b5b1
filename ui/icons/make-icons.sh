#!/usr/bin/env bash
# Draws the program icon (a package with a download arrow) at 32 and 16
# pixels and packs both into the .ico the Windows build embeds. The images
# are checked in; run this only to change them (needs ImageMagick).
set -euo pipefail
cd "$(dirname "$0")"

convert -size 32x32 xc:none \
  -fill '#1d4f91' -stroke '#0b2a55' -strokewidth 1 -draw 'roundrectangle 1,1 30,30 5,5' \
  -stroke none -fill white \
  -draw 'rectangle 13,5 18,15' -draw 'polygon 7,14 24,14 15.5,23' \
  -fill '#f5b700' -draw 'rectangle 6,24 25,27' \
  -strip PNG32:vlpcreator-32.png

convert -size 16x16 xc:none \
  -fill '#1d4f91' -draw 'roundrectangle 0,0 15,15 3,3' \
  -fill white -draw 'rectangle 7,2 8,7' -draw 'polygon 4,7 11,7 7.5,11' \
  -fill '#f5b700' -draw 'rectangle 3,12 12,13' \
  -strip PNG32:vlpcreator-16.png

convert vlpcreator-16.png vlpcreator-32.png vlpcreator.ico
