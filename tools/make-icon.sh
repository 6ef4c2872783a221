#!/usr/bin/env bash
# Re-creates MERU's menu icon in packaging/: the SVG drawn here, and the PNG
# sizes the icon theme wants rendered from it with rsvg-convert (Debian
# package librsvg2-bin). The committed files were made with this script.
# The picture: the demo background's dusk blue, a white microphone and the
# menu lines' red as sound waves.
set -euo pipefail
cd "$(dirname "$0")/../packaging"
command -v rsvg-convert >/dev/null || { echo "make-icon: needs rsvg-convert (apt-get install librsvg2-bin)" >&2; exit 1; }
cat >meru.svg <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <defs>
    <linearGradient id="dusk" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#12355b"/>
      <stop offset="1" stop-color="#4f9bd9"/>
    </linearGradient>
  </defs>
  <rect x="8" y="8" width="240" height="240" rx="44" fill="url(#dusk)"/>
  <g fill="none" stroke="#ff0000" stroke-width="10" stroke-linecap="round">
    <path d="M 62 92 A 60 60 0 0 0 62 164"/>
    <path d="M 40 72 A 88 88 0 0 0 40 184"/>
    <path d="M 194 92 A 60 60 0 0 1 194 164"/>
    <path d="M 216 72 A 88 88 0 0 1 216 184"/>
  </g>
  <rect x="104" y="48" width="48" height="96" rx="24" fill="#ffffff"/>
  <g fill="none" stroke="#ffffff" stroke-width="10" stroke-linecap="round">
    <path d="M 86 124 A 42 42 0 0 0 170 124"/>
    <path d="M 128 166 L 128 194"/>
    <path d="M 100 200 L 156 200"/>
  </g>
</svg>
SVG
for size in 48 256; do
  rsvg-convert -w "$size" -h "$size" meru.svg -o "meru-$size.png"
done
