#!/usr/bin/env bash
# Re-creates the demo pictures and sounds in assets/ from nothing but
# ImageMagick and SoX. The committed files were made with this script.
set -euo pipefail
cd "$(dirname "$0")/../assets"
# Background: a dusk-blue gradient with soft light circles, 1200 x 800, so
# the program's 600 x 400 scaling is exercised.
convert -size 1200x800 gradient:'#12355b'-'#4f9bd9' \
  -fill 'rgba(255,255,255,0.18)' -draw 'circle 950,180 1100,180' \
  -fill 'rgba(255,255,255,0.10)' -draw 'circle 260,620 420,620' \
  -fill 'rgba(255,230,160,0.25)' -draw 'circle 640,420 700,420' \
  -quality 90 bg1.JPG
# Chime: two short sine notes (E6 then A6) with a fast decay, 22.05 kHz mono.
sox -n -r 22050 -c 1 -b 16 a.wav synth 0.18 sine 1318.5 fade q 0.005 0.18 0.15 vol 0.5
sox -n -r 22050 -c 1 -b 16 b.wav synth 0.30 sine 1760 fade q 0.005 0.30 0.27 vol 0.5
sox a.wav b.wav py.wav
rm -f a.wav b.wav
