#!/usr/bin/env bash
# Writes the programs' icon from the emblem of the product logo: one .ico with the sizes Windows
# asks for at 100-200 % scaling (16, 20, 24, 32, 40, 48, 64 px as 32-bit images with alpha) and
# 256 px, PNG-compressed, for large views. Run by the build; the same source gives the same bytes.
#
#   tools/make_program_icon.sh LOGO.svg OUT.ico
#
# The emblem is cropped tightly, so it fills the icon. Two details of the emblem blur into noise at
# small sizes and are left out there: its thin inner outline below 32 px, and its lower chevron
# below 24 px, where the upper chevron alone reads as the mark.
#
# Needs rsvg-convert (Debian librsvg2-bin) and ImageMagick (imagemagick).
set -euo pipefail
logo=$1 out=$2
magick=/usr/bin/convert     # ImageMagick itself, not a stand-in earlier on PATH
identify=/usr/bin/identify
command -v rsvg-convert >/dev/null || { echo "make_program_icon: rsvg-convert missing (librsvg2-bin)" >&2; exit 1; }
[[ -x "$magick" ]] || { echo "make_program_icon: ImageMagick missing (imagemagick)" >&2; exit 1; }
grep -q 'id="emblem"' "$logo" || { echo "make_program_icon: $logo has no emblem" >&2; exit 1; }

sizes=(16 20 24 32 40 48 64 256)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The emblem (18..198 × 27..207 in the logo's units) with a margin of 2, alone on the canvas.
view='width="184" height="184" viewBox="16 25 184 184"'
frames=()
for size in "${sizes[@]}"; do
    drop=()
    (( size < 32 )) && drop+=(emblem-outline)
    (( size < 24 )) && drop+=(emblem-lower-chevron)
    sed -E "0,/<svg /s/ width=\"[^\"]*\" height=\"[^\"]*\" viewBox=\"[^\"]*\"/ $view/" "$logo" >"$tmp/icon.svg"
    for id in "${drop[@]}"; do
        sed -i "/id=\"$id\"/d" "$tmp/icon.svg"
    done
    rsvg-convert --width "$size" --height "$size" "$tmp/icon.svg" -o "$tmp/raw-$size.png"
    "$magick" "$tmp/raw-$size.png" -strip -define png:exclude-chunks=date,time PNG32:"$tmp/$size.png"
    frames+=("$tmp/$size.png")
done
# ImageMagick stores frames below 256 px as 32-bit bitmaps and the 256 px frame as PNG.
"$magick" "${frames[@]}" "$tmp/icon.ico"
got=$("$identify" -format '%m %wx%h\n' "$tmp/icon.ico" | tr '\n' ' ')
want="ICO 16x16 ICO 20x20 ICO 24x24 ICO 32x32 ICO 40x40 ICO 48x48 ICO 64x64 PNG 256x256 "
[[ "$got" == "$want" ]] || { echo "make_program_icon: the icon holds $got" >&2; exit 1; }
mv "$tmp/icon.ico" "$out"
