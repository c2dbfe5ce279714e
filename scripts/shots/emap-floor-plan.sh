#!/usr/bin/env bash
# Draws the e-map screenshots' floor plan (960 x 960, rooms, corridors and their names) as a
# 24-bit bitmap at $1.
set -euo pipefail
convert -size 960x960 xc:'#f6f3e8' -fill none -stroke '#464650' -strokewidth 10 -draw 'rectangle 40,40 920,920' \
    -strokewidth 6 -draw 'line 40,360 560,360' -draw 'line 560,40 560,640' -draw 'line 560,640 920,640' \
    -draw 'line 300,360 300,920' -stroke none -fill '#e1e8f0' -draw 'rectangle 320,380 540,900' \
    -fill '#e8f0e1' -draw 'rectangle 580,660 900,900' -fill '#5a5a64' -font DejaVu-Sans -pointsize 30 \
    -draw 'text 240,210 "Lobby"' -draw 'text 660,330 "Store room"' -draw 'text 120,640 "Office"' \
    -draw 'text 370,640 "Corridor"' -draw 'text 660,790 "Loading bay"' BMP3:"$1"
