#!/usr/bin/env bash
# Renders the artwork of the splash program and of the installer page from their SVG sources into
# the PNG and JPEG files the two embed. The rendered files are committed, so the build needs none
# of these tools; run this after changing a source and commit both.
#
#   tools/render_art.sh
#
# The page's game pictures and brand symbol are views of the splash's drawings (the same scene and
# emblem, cropped by another view box), so each drawing exists once.
#
# Needs rsvg-convert (Debian librsvg2-bin), ImageMagick (imagemagick) and the Inter font family
# (fonts-inter), which the lettering of the logo and the title uses.
set -euo pipefail
root=$(dirname "$(realpath "$0")")/..
art="$root/splash/resources/art"
splash="$root/splash/resources"
page="$root/installer/frontend"
magick=/usr/bin/convert     # ImageMagick itself, not a stand-in earlier on PATH
identify=/usr/bin/identify

command -v rsvg-convert >/dev/null || { echo "render_art: rsvg-convert missing (librsvg2-bin)" >&2; exit 1; }
[[ -x "$magick" ]] || { echo "render_art: ImageMagick missing (imagemagick)" >&2; exit 1; }
[[ $(fc-list) == *'/Inter-'* ]] || { echo "render_art: Inter font missing (fonts-inter)" >&2; exit 1; }

# source, view box ("-" for the drawing's own), output file, width, height
images=(
    "banner - $splash/banner.png 1800 581"
    "logo - $splash/logo.png 609 234"
    "game-title - $splash/game-title.png 589 251"
    "icon-secure - $splash/feature-secure.png 96 96"
    "icon-manage - $splash/feature-manage.png 96 96"
    "icon-translate - $splash/feature-translate.png 96 96"
    "icon-remove - $splash/feature-remove.png 96 96"
    "logo - $page/Dorvex_Logo_Transparan.png 406 156"
    "logo 8,17,200,200 $page/Dorvex_Sembol_1024_Transparan.png 1024 1024"
    "banner 830,0,930,581 $page/mw19-library-hero.jpg 1280 800"
    "banner 1010,40,620,290 $page/mw19-header.jpg 460 215"
    "game-title - $page/mw19-logo.png 884 377"
)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for entry in "${images[@]}"; do
    read -r source view out width height <<<"$entry"
    svg="$art/$source.svg"
    if [[ $view != - ]]; then
        IFS=, read -r x y w h <<<"$view"
        # The root element's size and view box become the crop's.
        sed -E "0,/<svg /s/ width=\"[^\"]*\" height=\"[^\"]*\" viewBox=\"[^\"]*\"/ width=\"$w\" height=\"$h\" viewBox=\"$x $y $w $h\"/" \
            "$svg" >"$tmp/view.svg"
        svg="$tmp/view.svg"
    fi
    rsvg-convert --width "$width" --height "$height" "$svg" -o "$tmp/out.png"
    # Metadata stripped so that a re-render of an unchanged source gives the same bytes. PNGs are
    # always 8-bit RGBA, also for a picture without transparent pixels (rsvg-convert writes RGB
    # then); JPEGs are opaque.
    if [[ $out == *.png ]]; then
        "$magick" "$tmp/out.png" -strip -define png:exclude-chunks=date,time PNG32:"$out"
        want=srgba
    else
        "$magick" "$tmp/out.png" -strip -background '#0d1012' -flatten -quality 84 "$out"
        want=srgb
    fi
    size=$("$identify" -format '%wx%h %[channels]' "$out")
    [[ "$size" == "${width}x${height} $want" ]] || { echo "render_art: $out is $size" >&2; exit 1; }
    echo "$(basename "$out") ${width}x${height}"
done
