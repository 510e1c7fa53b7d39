#!/usr/bin/env bash
# Renders the splash program's artwork from its SVG sources into the PNG resources the program
# embeds. The rendered PNGs are committed, so the build needs none of these tools; run this after
# changing a source and commit both.
#
#   tools/render_splash_art.sh
#
# Needs rsvg-convert (Debian librsvg2-bin), ImageMagick (imagemagick) and the Inter font family
# (fonts-inter), which the lettering of the logo and the title uses.
set -euo pipefail
root=$(dirname "$(realpath "$0")")/..
art="$root/splash/resources/art"
out="$root/splash/resources"
magick=/usr/bin/convert     # ImageMagick itself, not a stand-in earlier on PATH
identify=/usr/bin/identify

command -v rsvg-convert >/dev/null || { echo "render_splash_art: rsvg-convert missing (librsvg2-bin)" >&2; exit 1; }
[[ -x "$magick" ]] || { echo "render_splash_art: ImageMagick missing (imagemagick)" >&2; exit 1; }
[[ $(fc-list) == *'/Inter-'* ]] || { echo "render_splash_art: Inter font missing (fonts-inter)" >&2; exit 1; }

# source name, output name, width, height
images=(
    "banner banner 1800 581"
    "logo logo 609 234"
    "game-title game-title 589 251"
    "icon-secure feature-secure 96 96"
    "icon-manage feature-manage 96 96"
    "icon-translate feature-translate 96 96"
    "icon-remove feature-remove 96 96"
)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for entry in "${images[@]}"; do
    read -r source name width height <<<"$entry"
    rsvg-convert --width "$width" --height "$height" "$art/$source.svg" -o "$tmp/$name.png"
    # Always 8-bit RGBA, also for a picture without transparent pixels (rsvg-convert writes RGB
    # then); metadata stripped so that a re-render of an unchanged source gives the same bytes.
    "$magick" "$tmp/$name.png" -strip -define png:exclude-chunks=date,time PNG32:"$out/$name.png"
    size=$("$identify" -format '%wx%h %[channels]' "$out/$name.png")
    [[ "$size" == "${width}x${height} srgba" ]] || { echo "render_splash_art: $name.png is $size" >&2; exit 1; }
    echo "$name.png ${width}x${height}"
done
