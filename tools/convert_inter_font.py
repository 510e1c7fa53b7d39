#!/usr/bin/python3
"""Converts Inter Medium from Debian's fonts-inter (CFF outlines) to TrueType outlines, and
writes the font's licence text beside it.

GDI+ loads only TrueType outlines from memory, so the splash program embeds this converted copy;
the installer page uses the same file, its one copy in the repository (installer/frontend/).
The result is committed; run this after a change of the source font and commit both files.

    tools/convert_inter_font.py [SOURCE.otf] [COPYRIGHT]

Needs python3-fonttools (Debian's, hence /usr/bin/python3) and fonts-inter.
"""

import pathlib
import sys

from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT_FONT = ROOT / "installer" / "frontend" / "Inter-Medium.ttf"
OUT_LICENCE = ROOT / "installer" / "frontend" / "Inter-LICENSE.txt"
SOURCE = "/usr/share/fonts/opentype/inter/Inter-Medium.otf"
COPYRIGHT = "/usr/share/doc/fonts-inter/copyright"

# Largest distance, in font units, between a cubic curve and its quadratic approximation
# (1/1000 of the em, the usual choice for outline conversion).
MAX_ERROR_EM = 1.0 / 1000


def to_truetype(font: TTFont) -> None:
    glyph_order = font.getGlyphOrder()
    glyph_set = font.getGlyphSet()
    max_error = MAX_ERROR_EM * font["head"].unitsPerEm
    glyphs = {}
    for name in glyph_order:
        pen = TTGlyphPen(glyph_set)
        glyph_set[name].draw(Cu2QuPen(pen, max_error, reverse_direction=True))
        glyphs[name] = pen.glyph()

    font["loca"] = newTable("loca")
    glyf = font["glyf"] = newTable("glyf")
    glyf.glyphOrder = glyph_order
    glyf.glyphs = glyphs
    del font["CFF "]
    if "VORG" in font:
        del font["VORG"]
    glyf.compile(font)  # fills in the bounding boxes that maxp and head need

    maxp = font["maxp"]
    maxp.tableVersion = 0x00010000
    maxp.maxZones = 1
    maxp.maxTwilightPoints = 0
    maxp.maxStorage = 0
    maxp.maxFunctionDefs = 0
    maxp.maxInstructionDefs = 0
    maxp.maxStackElements = 0
    maxp.maxSizeOfInstructions = 0
    maxp.maxComponentElements = max(
        (len(g.components) for g in glyphs.values() if hasattr(g, "components")), default=0)
    font["head"].indexToLocFormat = 0
    font["head"].glyphDataFormat = 0

    post = font["post"]
    post.formatType = 2.0
    post.extraNames = []
    post.mapping = {}
    post.glyphOrder = glyph_order
    font.sfntVersion = "\x00\x01\x00\x00"


def licence_text(copyright_path: str) -> str:
    """The OFL stanza of a Debian copyright file, as plain text, after the upstream notice."""
    lines = pathlib.Path(copyright_path).read_text(encoding="utf-8").splitlines()
    body, inside = [], False
    for line in lines:
        if line.startswith("License: OFL-1.1") and not line.startswith("License: OFL-1.1 "):
            inside = True
            continue
        if inside:
            if not line.startswith(" "):
                break
            text = line[1:]
            body.append("" if text == "." else text)
    if not body:
        raise SystemExit(f"convert_inter_font: no OFL-1.1 licence text in {copyright_path}")
    notice = ("Copyright (c) 2016-2022 The Inter Project Authors (https://github.com/rsms/inter)\n\n"
              "This Font Software is licensed under the SIL Open Font License, Version 1.1.\n"
              "This license is copied below, and is also available with a FAQ at:\n"
              "http://scripts.sil.org/OFL\n\n")
    return notice + "SIL OPEN FONT LICENSE Version 1.1 - 26 February 2007\n\n" + "\n".join(body) + "\n"


def main() -> None:
    source = sys.argv[1] if len(sys.argv) > 1 else SOURCE
    copyright_path = sys.argv[2] if len(sys.argv) > 2 else COPYRIGHT
    font = TTFont(source)
    family = font["name"].getDebugName(1)
    if family != "Inter Medium":
        raise SystemExit(f"convert_inter_font: {source} is family {family!r}, not 'Inter Medium'")
    to_truetype(font)
    font.recalcTimestamp = False  # the same source gives the same bytes
    font.save(OUT_FONT)
    OUT_LICENCE.write_text(licence_text(copyright_path), encoding="utf-8", newline="\r\n")

    check = TTFont(OUT_FONT)
    assert "glyf" in check and "CFF " not in check
    print(f"{OUT_FONT.name}: {OUT_FONT.stat().st_size} bytes, {len(check.getGlyphOrder())} glyphs, "
          f"family {check['name'].getDebugName(1)!r}")
    print(f"{OUT_LICENCE.name}: {OUT_LICENCE.stat().st_size} bytes")


if __name__ == "__main__":
    main()
