#!/usr/bin/env bash
# Renders MERU's menu icon, packaging/meru.svg (drawn by hand), at the PNG
# sizes the icon theme wants, with rsvg-convert (Debian package
# librsvg2-bin). The committed PNG files were made with this script.
# The picture: the demo background's dusk blue, a white microphone and the
# menu lines' red as sound waves.
set -euo pipefail
cd "$(dirname "$0")/../packaging"
command -v rsvg-convert >/dev/null || { echo "make-icon: needs rsvg-convert (apt-get install librsvg2-bin)" >&2; exit 1; }
for size in 48 256; do
  rsvg-convert -w "$size" -h "$size" meru.svg -o "meru-$size.png"
done
