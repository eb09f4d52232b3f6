#!/usr/bin/env bash
# Converts the committed PNG artwork into the forms the Windows resource script loads:
# the header band as a 24-bit bitmap, the welcome picture as an 8-bit (palette) bitmap
# and the icon with every size in one .ico. Run by hand after the PNG files change
# (needs ImageMagick), then commit resources/windows/.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$here/windows"
mkdir -p "$out"
convert "$here/images/header_band.png" -alpha off -type TrueColor "BMP3:$out/header_band.bmp"
convert "$here/images/welcome.png" -alpha off -dither None -colors 256 -type Palette -compress None \
    "BMP3:$out/welcome.bmp"
# Twice the size, for 144 DPI and more: 24-bit, drawn down to the needed size.
convert "$here/images/header_band@2x.png" -alpha off -type TrueColor "BMP3:$out/header_band@2x.bmp"
convert "$here/images/welcome@2x.png" -alpha off -type TrueColor "BMP3:$out/welcome@2x.bmp"
icons=()
for size in 16 24 32 48 64 128 256; do
    icons+=("$here/icons/qx-vantorix-$size.png")
done
convert "${icons[@]}" "$out/qx-vantorix.ico"
