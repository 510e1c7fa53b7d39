#!/usr/bin/python3
"""Makes the default release data set's two replacement fonts for the loader from Inter, and the
stand-in game's own two fonts that they replace.

The loader swaps two of the game's fonts, so each replacement must have exactly the size of the
font it replaces: a TrueType font of 68,788 bytes and a CFF ("OTTO") font of 34,244 bytes. This
script subsets Inter to the Latin letters the Turkish texts use and pads each file with zero bytes
to its size (the bytes after the last table are not part of any table, so readers ignore them).
The stand-in game's fonts are made the same way with printable ASCII only, like the game's fonts
that lack the Turkish letters, so their bytes differ from the replacements'.
The results are committed in release/default/fonts/ and tests/standin/fonts/ with Inter's
licence; run this after a change of a source font and commit the files.

    tools/make_loader_fonts.py

Needs python3-fonttools (Debian's, hence /usr/bin/python3), fonts-inter, and the TrueType Inter
Medium that tools/convert_inter_font.py makes for the splash program.
"""

import io
import pathlib
import shutil

from fontTools import subset
from fontTools.ttLib import TTFont

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "release" / "default" / "fonts"
STANDIN_OUT = ROOT / "tests" / "standin" / "fonts"
TRUETYPE_SOURCE = ROOT / "installer" / "frontend" / "Inter-Medium.ttf"
CFF_SOURCE = pathlib.Path("/usr/share/fonts/opentype/inter/Inter-Regular.otf")
LICENCE = ROOT / "installer" / "frontend" / "Inter-LICENSE.txt"

# Printable ASCII, the Turkish letters and the punctuation of the translations.
ASCII = "".join(chr(c) for c in range(0x20, 0x7F))
TEXT = ASCII + "ÇçĞğİıÖöŞşÜüÂâÎîÛû…–—‘’“”·•«»°€"

FONTS = [
    # (source, letters, output, exact size, first four bytes)
    (TRUETYPE_SOURCE, TEXT, OUT / "loader-font-0.ttf", 68788, b"\x00\x01\x00\x00"),
    (CFF_SOURCE, TEXT, OUT / "loader-font-1.otf", 34244, b"OTTO"),
    (TRUETYPE_SOURCE, ASCII, STANDIN_OUT / "body_regular.ttf", 68788, b"\x00\x01\x00\x00"),
    (CFF_SOURCE, ASCII, STANDIN_OUT / "killstreak_regular.ttf", 34244, b"OTTO"),
]


def subset_font(source: pathlib.Path, text: str) -> bytes:
    font = TTFont(source)
    options = subset.Options()
    options.layout_features = ["kern", "liga"]
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.hinting = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(text=text)
    subsetter.subset(font)
    data = io.BytesIO()
    font.save(data)
    return data.getvalue()


def main() -> None:
    for source, text, output, size, tag in FONTS:
        output.parent.mkdir(parents=True, exist_ok=True)
        data = subset_font(source, text)
        if not data.startswith(tag):
            raise SystemExit(f"{source}: outline tag {data[:4]!r}, expected {tag!r}")
        if len(data) > size:
            raise SystemExit(f"{source}: subset is {len(data)} bytes, more than {size}")
        output.write_bytes(data + bytes(size - len(data)))
    for folder in (OUT, STANDIN_OUT):
        shutil.copyfile(LICENCE, folder / "Inter-LICENSE.txt")


if __name__ == "__main__":
    main()
